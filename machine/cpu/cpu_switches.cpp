/*
 * Binds environment variables to the parsers that turn their text into typed switch values. The
 * local parsers accept null or empty text and pick the default themselves, so unset needs no
 * separate case.
 */
#include "machine/cpu/cpu_switches.h"

#include <cstdlib>

#include "machine/cpu/dispatch/dirty_ram_dispatch.h"

namespace psx::switches {
namespace {

// Text with no leading number, such as "yes", gives atoi 0 and so reads as off.
bool unless_atoi_zero(const char* t) { return (t && *t) ? std::atoi(t) != 0 : true; }

int poll_proof_cycles(const char* t) {
    const int n = t ? std::atoi(t) : 0;
    return n < 0 ? 0 : n;
}

// Base 16 takes an optional 0x prefix: "80010000" and "0x80010000" give the same PC.
uint32_t hex_pc(const char* t) { return (t && *t) ? (uint32_t)std::strtoul(t, nullptr, 16) : 0u; }

// The empty optional keeps unset distinct from an explicit "0", which yields 0.
std::optional<int> atoi_when_set(const char* t) {
    if (!t || !*t) return std::nullopt;
    return std::atoi(t);
}

} // namespace

const env::Switch<bool> kDirtyEntryPoll{"PSX_DIRTY_ENTRY_POLL", env::unless_starts_with_zero};
const env::Switch<int32_t> kRecursionLimit{"PSX_RECURSION_LIMIT", dirty_ram_recursion_limit_from_text};
const env::Switch<bool> kFnTraceAll{"PSX_FNTRACE_ALL", env::set_nonempty_not_zero};
const env::Switch<bool> kMmioWait{"PSX_MMIO_WAIT", env::unless_starts_with_zero};
// "01" turns kMmioWait off but leaves this one on.
const env::Switch<bool> kMmioWaitSourceModel{"PSX_MMIO_WAIT", unless_atoi_zero};
const env::Switch<int> kPollProof{"PSX_POLL_PROOF", poll_proof_cycles};
const env::Switch<bool> kLoadDelay{"PSX_LOAD_DELAY", env::unless_starts_with_zero, env::ReadAt::EachUse};
const env::Switch<uint32_t> kSdWatchPc{"SD_WATCH_PC", hex_pc};
const env::Switch<std::optional<std::string>> kXprobeWatch{"PSX_XPROBE_WATCH", env::optional_text};
const env::Switch<std::optional<int>> kXprobeFrameTrip{"PSX_XPROBE_FRAME_TRIP", atoi_when_set};
const env::Switch<std::optional<int>> kXprobeStkKb{"PSX_XPROBE_STK_KB", atoi_when_set};
const env::Switch<std::optional<int>> kXprobeWarmup{"PSX_XPROBE_WARMUP", atoi_when_set};

const char* fntrace_arm_text(const char* variable) { return env::text(variable); }

} // namespace psx::switches
