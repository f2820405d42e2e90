/*
 * Binds each environment variable name to the function that turns its text into a value. The
 * parsers receive null for an unset variable, so each one decides what unset means and how bad
 * text falls back. They differ on purpose-critical details such as empty text or a leading zero,
 * so changing a switch's parser changes which settings turn it on.
 */
#include "frontend/frontend_switches.h"

#include <cstdio>
#include <cstdlib>

namespace psx::switches {

namespace {
// Trailing text is ignored, so "60Hz" gives 60; text without a number gives 0, as does a negative
// value.
double positive_number(const char* t) {
    if (!t) return 0;
    const double v = std::atof(t);
    return v > 0 ? v : 0;
}
const char* raw_text(const char* t) { return t; }
// Only an unset variable gives -1: atoll turns text without a number into 0, which is a different
// setting.
int64_t atoll_or_minus_one(const char* t) { return t ? std::atoll(t) : -1; }
int64_t atoll_or_zero(const char* t) { return t ? std::atoll(t) : 0; }
// Base 10 only, so "0x10" stops at the x and gives 0.
uint32_t strtoul_or_zero(const char* t) { return t ? static_cast<uint32_t>(std::strtoul(t, nullptr, 10)) : 0; }
// Looks at the first character alone: "no" and an empty text turn the switch on, while "0.5" turns
// it off.
bool set_not_starting_zero(const char* t) { return t && t[0] != '0'; }
bool first_is_one(const char* t) { return t && t[0] == '1'; }
// Out-of-range numbers fall back to 2 rather than to the nearest limit, so "9" gives 2, not 8.
// "4x" still gives 4, since sscanf stops after the digits.
uint32_t fmv_present_divider(const char* t) {
    unsigned v = 0;
    if (!t || std::sscanf(t, "%u", &v) != 1 || v < 1 || v > 8) return 2;
    return v;
}
int32_t non_negative_int(const char* t) {
    const int v = t ? std::atoi(t) : 0;
    return v > 0 ? v : 0;
}
int64_t non_negative_int64(const char* t) {
    const long long v = t ? std::atoll(t) : 0;
    return v > 0 ? v : 0;
}
} // namespace

const psx::env::Switch<double> kHostRefreshHz{"PSX_HOST_REFRESH_HZ", positive_number};
const psx::env::Switch<double> kHostRefreshMaxHz{"PSX_HOST_REFRESH_MAX_HZ", positive_number};
const psx::env::Switch<bool> kTrustDriverVsync{"PSX_TRUST_DRIVER_VSYNC", set_not_starting_zero};
const psx::env::Switch<bool> kWslInterop{"WSL_INTEROP", psx::env::set_at_all};
const psx::env::Switch<bool> kWslDistroName{"WSL_DISTRO_NAME", psx::env::set_at_all};
const psx::env::Switch<bool> kRumbleTrace{"PSX_RUMBLE_TRACE", psx::env::set_at_all};
// Shares its variable with kRumbleTrace but is stricter: "0" turns that one on and leaves this one
// off.
const psx::env::Switch<bool> kRumbleTraceLines{"PSX_RUMBLE_TRACE", psx::env::set_nonempty_not_zero};
const psx::env::Switch<std::optional<std::string>> kOpenxrReadyFile{"PSX_OPENXR_READY_FILE", psx::env::optional_text};
const psx::env::Switch<std::optional<std::string>> kLoadSlot{"PSX_LOAD_SLOT", psx::env::optional_text};
const psx::env::Switch<std::optional<std::string>> kReplayFile{"PSX_REPLAY_FILE", psx::env::optional_text};
const psx::env::Switch<std::optional<std::string>> kReplayRecordFile{"PSX_REPLAY_RECORD_FILE", psx::env::optional_text};
const psx::env::Switch<int64_t> kReplayRecordAt{"PSX_REPLAY_RECORD_AT", atoll_or_minus_one};
const psx::env::Switch<int64_t> kReplayRecordFrames{"PSX_REPLAY_RECORD_FRAMES", atoll_or_zero};
const psx::env::Switch<bool> kReplayExitAtEnd{"PSX_REPLAY_EXIT_AT_END", psx::env::equals_one};
const psx::env::Switch<std::optional<std::string>> kReplayVerdict{"PSX_REPLAY_VERDICT", psx::env::optional_text};
const psx::env::Switch<bool> kReplayFast{"PSX_REPLAY_FAST", psx::env::equals_one};
const psx::env::Switch<bool> kReplayRecordBoot{"PSX_REPLAY_RECORD_BOOT", psx::env::equals_one};
const psx::env::Switch<uint32_t> kReplayTestInputSeed{"PSX_REPLAY_TEST_INPUT_SEED", strtoul_or_zero};
const psx::env::Switch<std::optional<std::string>> kReplayFrameTimes{"PSX_REPLAY_FRAME_TIMES", psx::env::optional_text};
const psx::env::Switch<bool> kPostLoadProbeArm{"PSX_POST_LOAD_PROBE", psx::env::starts_with_one};
const psx::env::Switch<int32_t> kFrameReportMs{"PSX_FRAME_REPORT_MS", non_negative_int};
const psx::env::Switch<int64_t> kExitAfterMs{"PSX_EXIT_AFTER_MS", non_negative_int64};
const psx::env::Switch<bool> kRuntimePerfDiag{"PSX_RUNTIME_PERF_DIAG", set_not_starting_zero};
const psx::env::Switch<std::optional<std::string>> kRuntimePerfDiagMs{"PSX_RUNTIME_PERF_DIAG_MS",
                                                                      psx::env::optional_text};
const psx::env::Switch<std::optional<std::string>> kBenchWindow{"PSX_BENCH_WINDOW", psx::env::optional_text};
const psx::env::Switch<bool> kFpsTelemetry{"PSX_FPS_TELEMETRY", set_not_starting_zero};
const psx::env::Switch<bool> kNetplayTiming{"PSX_NETPLAY_TIMING", set_not_starting_zero};
// Hands out the raw pointer without copying, so the code that uses it must handle null and parse
// the text itself.
const psx::env::Switch<const char*> kFastForwardSpeed{"PSX_FAST_FORWARD_SPEED", raw_text, psx::env::ReadAt::EachUse};

const psx::env::Switch<bool> kFrameBlend{"PSX_FRAME_BLEND", first_is_one};
const psx::env::Switch<uint32_t> kNetFmvPresentDiv{"PSX_NET_FMV_PRESENT_DIV", fmv_present_divider};

} // namespace psx::switches

namespace psx::switches {
namespace {
// Differs from set_not_starting_zero only for an unset variable, which counts as on here.
bool unset_or_not_zero(const char* t) { return !t || t[0] != '0'; }
} // namespace
const psx::env::Switch<bool> kOverlay{"PSX_OVERLAY", unset_or_not_zero};
} // namespace psx::switches
