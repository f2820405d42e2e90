/*
 * Defines the constant switch objects, each pairing an environment variable name with the parser
 * that turns its text into a bool or an optional string; the text ones also ask for re-reading.
 */
#include "enhance/enhance_switches.h"

namespace psx::switches {

const env::Switch<bool> kWsForce2d{"PSX_WS_FORCE_2D", env::starts_with_one};

const env::Switch<std::optional<std::string>> kXlateLang{"PSX_LANG", env::optional_text, env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kXlateCapture{"PSX_XLATE_CAPTURE", env::optional_text,
                                                            env::ReadAt::EachUse};
const env::Switch<bool> kXlateAllowNul{"PSX_XLATE_ALLOW_NUL", env::starts_with_one};
const env::Switch<bool> kXlateLittleEndian{"PSX_XLATE_LE", env::starts_with_one};

} // namespace psx::switches
