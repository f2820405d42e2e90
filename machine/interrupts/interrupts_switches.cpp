/*
 * Defines the environment switches of the timing code, each pairing a variable name with the
 * function that turns its text into a value.
 */
#include "machine/interrupts/interrupts_switches.h"

#include <cstring>

namespace psx::switches {
namespace {
// Null text gives true, so the switch stays on without a value. The match is on the whole string:
// "0" turns it off, while "00" and "0x0" leave it on.
bool unless_exactly_zero(const char* t) { return !(t && std::strcmp(t, "0") == 0); }
} // namespace

using env::ReadAt;

const env::Switch<bool> kSpuSampleEvents{"PSX_SPU_SAMPLE_EVENTS", unless_exactly_zero};
const env::Switch<bool> kHeldVblankEachCycle{"PSX_HELD_VBLANK_EACH_CYCLE", env::starts_with_one};
const env::Switch<std::optional<std::string>> kInputRouteFieldModel{"PSX_INPUT_ROUTE_FIELD_MODEL", env::optional_text,
                                                                    ReadAt::EachUse};
const env::Switch<bool> kInputRouteFile{"PSX_INPUT_ROUTE_FILE", env::set_at_all, ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kGpuStatusModel{"PSX_GPU_STATUS_MODEL", env::optional_text,
                                                              ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kTimer1Model{"PSX_TIMER1_MODEL", env::optional_text, ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kTimer2Model{"PSX_TIMER2_MODEL", env::optional_text, ReadAt::EachUse};

} // namespace psx::switches
