/*
 * Defines the switches declared in the header, each built from a variable name, a parser for its
 * text and a read time, which is each use for all three.
 */
#include "hdassets/hdassets_switches.h"

namespace psx::switches {

const env::Switch<std::optional<std::string>> kHdTextureRoot{"VAVADADIZ_HD_TEXTURE_ROOT", env::optional_text,
                                                             env::ReadAt::EachUse};

} // namespace psx::switches

namespace psx::switches {

namespace {
// Null text gives false, and so do values such as "01" or "true".
bool exactly_one(const char* text) { return text && std::string(text) == "1"; }
} // namespace

const env::Switch<std::optional<std::string>> kFmvHdDir{"PSX_FMV_HD_DIR", env::optional_text, env::ReadAt::EachUse};
const env::Switch<bool> kFmvHdLegacy{"PSX_FMV_HD_LEGACY", exactly_one, env::ReadAt::EachUse};

} // namespace psx::switches
