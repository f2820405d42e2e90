#include "hdassets/hdassets_switches.h"

namespace psx::switches {

const env::Switch<std::optional<std::string>> kHdTextureRoot{"VAVADADIZ_HD_TEXTURE_ROOT", env::optional_text,
                                                             env::ReadAt::EachUse};

} // namespace psx::switches
