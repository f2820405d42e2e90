/*
 * Turns the text of each environment variable into a typed setting inside its bounds. A switch
 * object pairs a variable's name with the function that parses it. The numeric settings and the
 * fault and mash flags all read their text through one digit parser, so a sign, a space or a unit
 * makes the value count as unset instead of being half read.
 */
#include "savestate/selfcheck/selfcheck_switches.h"

#include <algorithm>
#include <optional>

namespace psx::switches {

namespace {

// Unsigned decimal digits and nothing else; larger than 32 bits reads as the largest.
std::optional<uint64_t> number(const char* t) {
    if (!t || !*t) return std::nullopt;
    uint64_t v = 0;
    for (const char* p = t; *p; ++p) {
        if (*p < '0' || *p > '9') return std::nullopt;
        // Stopping at 2^32 keeps the next multiplication by ten far inside 64 bits, so a digit
        // string of any length cannot wrap round to a small value.
        v = std::min<uint64_t>(v * 10 + uint64_t(*p - '0'), 0xFFFFFFFFull + 1);
    }
    return std::min<uint64_t>(v, 0xFFFFFFFFull);
}

// Unreadable text gives the default, while a readable number is moved to the nearest bound: for
// the interval, "abc" gives 600 but "50" gives 120.
uint32_t clamp_or(const char* t, uint32_t unset, uint32_t lo, uint32_t hi) {
    const auto v = number(t);
    return v ? uint32_t(std::clamp<uint64_t>(*v, lo, hi)) : unset;
}

// Judged by value and not by text, so "00" is off, and so is a word such as "yes".
bool nonzero_number(const char* t) {
    const auto v = number(t);
    return v && *v != 0;
}

uint32_t interval(const char* t) { return clamp_or(t, 600, 120, 1000000); }
uint32_t span(const char* t) {
    const auto v = number(t);
    if (!v) return 32;
    // 0 to 4 give 4, 5 to 120 stay as they are, and 500 gives 120.
    return *v < 5 ? 4u : uint32_t(std::min<uint64_t>(*v, 120));
}
uint32_t prime(const char* t) { return clamp_or(t, 1, 0, 4); }
uint32_t mash_rate(const char* t) { return clamp_or(t, 75, 1, 100); }
uint32_t mash_seed(const char* t) { return clamp_or(t, 12648430, 1, 0xFFFFFFFFu); }

} // namespace

const env::Switch<bool> kRbSpuDigRegsOnly{"PSX_RB_SPU_DIG_REGS_ONLY", env::equals_one};

const env::Switch<bool> kRbSelfcheck{"PSX_RB_SELFCHECK", env::set_nonempty_not_zero};
const env::Switch<uint32_t> kRbSelfcheckInterval{"PSX_RB_SELFCHECK_INTERVAL", interval};
const env::Switch<uint32_t> kRbSelfcheckSpan{"PSX_RB_SELFCHECK_SPAN", span};
const env::Switch<bool> kRbSelfcheckFault{"PSX_RB_SELFCHECK_FAULT", nonzero_number};
const env::Switch<uint32_t> kRbSelfcheckPrime{"PSX_RB_SELFCHECK_PRIME", prime};
const env::Switch<bool> kRbSelfcheckMash{"PSX_RB_SELFCHECK_MASH", nonzero_number};
const env::Switch<uint32_t> kRbSelfcheckMashRate{"PSX_RB_SELFCHECK_MASH_RATE", mash_rate};
const env::Switch<uint32_t> kRbSelfcheckMashSeed{"PSX_RB_SELFCHECK_MASH_SEED", mash_seed};

} // namespace psx::switches
