#include "modrt/plan/modrt_switches.h"

namespace psx::switches {

// Read at each use: a test or a launcher session may change them between commits.
const env::Switch<std::optional<std::string>> kXdelta3Decoder{"VAVADADIZ_XDELTA3", env::optional_text,
                                                              env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kXdgCacheHome{"XDG_CACHE_HOME", env::optional_text,
                                                            env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kModHome{"HOME", env::optional_text, env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kResidentCache{"PSX_RESIDENT_CACHE", env::optional_text,
                                                            env::ReadAt::EachUse};
const env::Switch<bool> kGameFilterOfflineProbe{"PSX_GAME_FILTER_OFFLINE_PROBE", env::equals_one};

} // namespace psx::switches
