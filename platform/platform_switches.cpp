/*
 * Defines the switch as unparsed text, looked up again at each use.
 */
#include "platform/platform_switches.h"

namespace psx::switches {

namespace {
const char* raw_text(const char* t) { return t; }
} // namespace

const psx::env::Switch<const char*> kSdlVideoDriver{"SDL_VIDEODRIVER", raw_text, psx::env::ReadAt::EachUse};

} // namespace psx::switches
