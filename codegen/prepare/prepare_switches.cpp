/*
 * Defines the environment switches that steer the preparation worker, pairing each variable name
 * with the parser that turns its text into a value.
 */
#include "codegen/prepare/prepare_switches.h"

namespace psx::switches {
namespace {
std::optional<std::string> nonempty_text(const char* t) {
    // A variable set to empty text counts as unset, so an empty PSX_OVERLAY_CAPTURES still lets
    // the environment files be searched.
    if (!t || !*t) return std::nullopt;
    return std::string(t);
}
} // namespace

using env::ReadAt;

// EachUse goes with every switch here, so a value is not fixed at static initialisation.
const env::Switch<std::optional<std::string>> kOverlayCaptures{"PSX_OVERLAY_CAPTURES", nonempty_text, ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kOverlayCaptureRoot{"PSX_OVERLAY_CAPTURE_ROOT", nonempty_text,
                                                                  ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kAutocompileCommand{"PSX_OVERLAY_AUTOCOMPILE_CMD", nonempty_text,
                                                                  ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kAutocompileCwd{"PSX_OVERLAY_AUTOCOMPILE_CWD", nonempty_text,
                                                              ReadAt::EachUse};
const env::Switch<bool> kAutocompileOff{"PSX_OVERLAY_AUTOCOMPILE_OFF", env::set_nonempty_not_zero, ReadAt::EachUse};
const env::Switch<bool> kAllowStaleToolchain{"PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", env::set_nonempty_not_zero,
                                             ReadAt::EachUse};

} // namespace psx::switches
