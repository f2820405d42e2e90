// The debug tools' environment switches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// PSX_GCP_PERIOD: guest cycles between two samples of the guest cycle profile, with the
// base its prefix gives (0x hexadecimal, 0 octal); 4,096 when unset or empty, 0 stops
// sampling, and so does a value that is no number (kept as text for the message). Read at
// each install.
struct GuestCyclePeriod {
    uint32_t period = 0;
    bool number = true;
    std::string text;
};
extern const env::Switch<GuestCyclePeriod> kGuestCycleProfilePeriod;

// PSX_PRESENT_IMAGE_RING: unset, empty or any value not beginning with '0' keeps the
// present image ring on; read once.
extern const env::Switch<bool> kPresentImageRing;

// PSX_DISPLAY_RING and PSX_DEBUG_FMV_QUIET: unset or any value not beginning with '0' is on;
// read once, at the per-frame record's first use.
extern const env::Switch<bool> kDisplayRing;
extern const env::Switch<bool> kDebugFmvQuiet;

} // namespace psx::switches

// Read at each debug server start (ReadAt::EachUse), in the order the start applies them.
namespace psx::switches {

// PSX_DEBUG_INITIAL_PAD_TYPE: the whole value one base-0 integer among 0, 1, 2.
struct InitialPadType {
    bool set = false;
    bool valid = false;
    long value = 0;
    std::string text;
};
extern const env::Switch<InitialPadType> kDebugInitialPadType;

// PSX_RECORD_FRAME: the frame whose memory accesses are recorded (base 0).
extern const env::Switch<std::optional<long long>> kRecordFrame;

// PSX_READ_WATCH: "lo,hi" (base 0, cut to 63 characters); kept only when lo < hi.
struct AddressSpan {
    uint32_t lo = 0, hi = 0;
};
extern const env::Switch<std::optional<AddressSpan>> kReadWatch;

// PSX_ZB_INTRO_PROBE: a value not starting with "0"; its integer picks a default probe list.
extern const env::Switch<std::optional<long>> kIntroProbe;
// PSX_PC_PROBE: the probe list's text, cut to 511 characters.
extern const env::Switch<std::optional<std::string>> kPcProbe;

// PSX_CYC_WATCH "anchor[-end]" (base 0) and PSX_CYC_WATCH_N (hits, default 16, 1..1,024).
struct CycleWatchArm {
    uint32_t anchor = 0, end = 0, hits = 16;
};
extern const env::Switch<std::optional<CycleWatchArm>> kCycleWatch;

// PSX_FN_FILTER: "lo" separator "hi" (one of , - : ;); kept only when hi > lo.
extern const env::Switch<std::optional<AddressSpan>> kFnFilter;

// PSX_WTRACE_BOOT_RANGES: up to 8 hexadecimal "lo-hi" ranges, comma separated. Either the
// accepted count or the refusal's text.
struct BootWriteRanges {
    bool set = false;
    int accepted = 0;
    std::string error;
};
extern const env::Switch<BootWriteRanges> kWriteTraceBootRanges;

} // namespace psx::switches
