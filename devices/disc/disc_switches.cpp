/*
 * Defines the disc reader's switch, which an empty value leaves off like an unset one.
 */
#include "devices/disc/disc_switches.h"

namespace psx::switches {
namespace {
bool set_and_nonempty(const char* t) { return t && *t; }
} // namespace

const env::Switch<bool> kCdSourceClockTape{"PSX_CD_SOURCE_CLOCK_TAPE", set_and_nonempty, env::ReadAt::EachUse};

} // namespace psx::switches
