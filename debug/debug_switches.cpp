#include "debug/debug_switches.h"

#include <cerrno>
#include <cstdlib>

namespace psx::switches {
namespace {

constexpr uint32_t kDefaultGuestCyclePeriod = 4096;

GuestCyclePeriod parse_period(const char* t) {
    if (!t || !*t) return {kDefaultGuestCyclePeriod, true, ""};
    // strtoull would take a sign or leading blanks, and wrap a negative value round.
    const GuestCyclePeriod none{0, false, t};
    if (*t < '0' || *t > '9') return none;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(t, &end, 0);
    if (errno || *end || v > 0xFFFFFFFFull) return none;
    return {static_cast<uint32_t>(v), true, t};
}

bool parse_on_unless_zero(const char* t) { return !t || t[0] != '0'; }

} // namespace

const env::Switch<GuestCyclePeriod> kGuestCycleProfilePeriod{"PSX_GCP_PERIOD", parse_period, env::ReadAt::EachUse};
const env::Switch<bool> kPresentImageRing{"PSX_PRESENT_IMAGE_RING", parse_on_unless_zero};

} // namespace psx::switches
