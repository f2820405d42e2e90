#include "frontend/frontend_switches.h"

#include <cstdio>
#include <cstdlib>

namespace psx::switches {

namespace {
double positive_number(const char* t) {
    if (!t) return 0;
    const double v = std::atof(t);
    return v > 0 ? v : 0;
}
const char* raw_text(const char* t) { return t; }
bool set_not_starting_zero(const char* t) { return t && t[0] != '0'; }
bool first_is_one(const char* t) { return t && t[0] == '1'; }
uint32_t fmv_present_divider(const char* t) {
    unsigned v = 0;
    if (!t || std::sscanf(t, "%u", &v) != 1 || v < 1 || v > 8) return 2;
    return v;
}
} // namespace

const psx::env::Switch<double> kHostRefreshHz{"PSX_HOST_REFRESH_HZ", positive_number};
const psx::env::Switch<double> kHostRefreshMaxHz{"PSX_HOST_REFRESH_MAX_HZ", positive_number};
const psx::env::Switch<bool> kTrustDriverVsync{"PSX_TRUST_DRIVER_VSYNC", set_not_starting_zero};
const psx::env::Switch<bool> kWslInterop{"WSL_INTEROP", psx::env::set_at_all};
const psx::env::Switch<bool> kWslDistroName{"WSL_DISTRO_NAME", psx::env::set_at_all};
const psx::env::Switch<bool> kRumbleTrace{"PSX_RUMBLE_TRACE", psx::env::set_at_all};
const psx::env::Switch<const char*> kFastForwardSpeed{"PSX_FAST_FORWARD_SPEED", raw_text, psx::env::ReadAt::EachUse};

const psx::env::Switch<bool> kFrameBlend{"PSX_FRAME_BLEND", first_is_one};
const psx::env::Switch<uint32_t> kNetFmvPresentDiv{"PSX_NET_FMV_PRESENT_DIV", fmv_present_divider};

} // namespace psx::switches
