/*
 * Turns the text of environment variables into typed settings. Each switch object joins a
 * variable's name to a parser, which receives the raw text, or null when there is none. The
 * parsers print nothing: a refusal comes back as an empty optional, a cleared flag or an error
 * text, and the code that reads the switch has to look at it. Some accept trailing text after a
 * number and some do not, so a change to one does not carry over to its neighbours.
 */
#include "debug/server/debug_switches.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <string>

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
    // *end rejects trailing text and the last test anything above 32 bits: "0x1000" gives 4,096,
    // while "4096x" and "0x100000000" are refused.
    if (errno || *end || v > 0xFFFFFFFFull) return none;
    return {static_cast<uint32_t>(v), true, t};
}

// Only the first character counts: "0" and "01" are off, "false" and an empty value are on.
bool parse_on_unless_zero(const char* t) { return !t || t[0] != '0'; }

} // namespace

const env::Switch<GuestCyclePeriod> kGuestCycleProfilePeriod{"PSX_GCP_PERIOD", parse_period, env::ReadAt::EachUse};
const env::Switch<bool> kPresentImageRing{"PSX_PRESENT_IMAGE_RING", parse_on_unless_zero};
const env::Switch<bool> kDisplayRing{"PSX_DISPLAY_RING", parse_on_unless_zero};
const env::Switch<bool> kDebugFmvQuiet{"PSX_DEBUG_FMV_QUIET", parse_on_unless_zero};

} // namespace psx::switches

namespace psx::switches {
namespace {

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// The whole text one base-0 number.
bool whole_number(const char* t, long long& out) {
    if (!t || !*t) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(t, &end, 0);
    return end != t && !*end && errno == 0;
}

// set and valid are separate so that a bad value can be told from none: "3" gives set, not valid,
// and value 0.
InitialPadType parse_pad_type(const char* t) {
    InitialPadType r;
    if (!t) return r;
    r.set = true;
    r.text = t;
    long long v = 0;
    r.valid = whole_number(t, v) && v >= 0 && v <= 2;
    r.value = r.valid ? static_cast<long>(v) : 0;
    return r;
}

std::optional<long long> parse_record_frame(const char* t) {
    if (!t || !*t) return std::nullopt;
    // Text after the number is ignored, and a value with no digits gives frame 0, not an empty
    // result.
    return std::strtoll(t, nullptr, 0);
}

std::optional<AddressSpan> parse_read_watch(const char* t) {
    if (!t) return std::nullopt;
    const std::string cut = std::string(t).substr(0, 63);
    char* end = nullptr;
    const uint32_t lo = static_cast<uint32_t>(std::strtoul(cut.c_str(), &end, 0));
    // The comma must follow the first number directly: "0x100,0x200" is accepted, "0x100 ,0x200"
    // is not.
    if (end == cut.c_str() || *end != ',') return std::nullopt;
    const char* second = end + 1;
    const uint32_t hi = static_cast<uint32_t>(std::strtoul(second, &end, 0));
    if (end == second || lo >= hi) return std::nullopt;
    return AddressSpan{lo, hi};
}

std::optional<long> parse_intro_probe(const char* t) {
    // The test is on the first character, so "0x10" is refused as well as "0".
    if (!t || !*t || *t == '0') return std::nullopt;
    return std::strtol(t, nullptr, 0);
}

std::optional<std::string> parse_pc_probe(const char* t) {
    if (!t) return std::nullopt;
    return std::string(t).substr(0, 511);
}

uint32_t parse_cycle_watch_hits(const char* t) {
    long long n = 16;
    if (t && *t) n = std::strtoll(t, nullptr, 0);
    // Clamps instead of refusing: "0" gives 1 and "5000" gives 1,024.
    return static_cast<uint32_t>(n < 1 ? 1 : n > 1024 ? 1024 : n);
}

// Read with PSX_CYC_WATCH, each time that is.
const env::Switch<uint32_t> kCycleWatchHits{"PSX_CYC_WATCH_N", parse_cycle_watch_hits, env::ReadAt::EachUse};

std::optional<CycleWatchArm> parse_cycle_watch(const char* t) {
    if (!t || !*t) return std::nullopt;
    CycleWatchArm r;
    char* end = nullptr;
    r.anchor = static_cast<uint32_t>(std::strtoul(t, &end, 0));
    if (end == t) return std::nullopt;
    // Without a "-" right after the anchor, end stays 0.
    if (*end == '-') r.end = static_cast<uint32_t>(std::strtoul(end + 1, nullptr, 0));
    r.hits = kCycleWatchHits.get();
    return r;
}

std::optional<AddressSpan> parse_fn_filter(const char* t) {
    if (!t || !*t) return std::nullopt;
    char* end = nullptr;
    const uint32_t lo = static_cast<uint32_t>(std::strtoul(t, &end, 0));
    if (end == t) return std::nullopt;
    const char* p = end;
    while (blank_or_tab(*p)) ++p;
    // Blanks are allowed on both sides of the separator, so "0x100 : 0x200" gives 0x100 and 0x200.
    if (*p != ',' && *p != '-' && *p != ':' && *p != ';') return std::nullopt;
    ++p;
    while (blank_or_tab(*p)) ++p;
    const uint32_t hi = static_cast<uint32_t>(std::strtoul(p, &end, 0));
    if (end == p || hi <= lo) return std::nullopt;
    return AddressSpan{lo, hi};
}

bool read_hex(const char*& p, uint32_t& out) {
    // strtoul would skip blanks and take a sign, so the first character must be a hex digit. p
    // moves only on success.
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    char* end = nullptr;
    out = static_cast<uint32_t>(std::strtoul(p, &end, 16));
    p = end;
    return true;
}

// All or nothing: one bad range sets accepted back to 0, even when earlier ones were good.
BootWriteRanges parse_boot_ranges(const char* t) {
    BootWriteRanges r;
    if (!t) return r;
    r.set = true;
    constexpr int kMaxRanges = 8;
    auto refuse = [&r](const std::string& why) {
        r.error = why.substr(0, 95);
        r.accepted = 0;
        return r;
    };
    const char* p = t;
    for (int range = 1;; ++range) {
        while (blank_or_tab(*p)) ++p;
        // Checked before the range is read, so a comma after the eighth range is enough for this
        // refusal.
        if (range > kMaxRanges) return refuse("more than " + std::to_string(kMaxRanges) + " ranges");
        const std::string malformed = "range " + std::to_string(range) + ": expected hex lo-hi";
        uint32_t lo = 0, hi = 0;
        if (!read_hex(p, lo)) return refuse(malformed);
        while (blank_or_tab(*p)) ++p;
        if (*p++ != '-') return refuse(malformed);
        while (blank_or_tab(*p)) ++p;
        if (!read_hex(p, hi)) return refuse(malformed);
        // The mask drops the top three address bits, so both ends are compared as physical
        // addresses: 80001000-A0002000 compares 0x1000 with 0x2000 and passes.
        if ((hi & 0x1FFFFFFFu) <= (lo & 0x1FFFFFFFu))
            return refuse("range " + std::to_string(range) + ": hi must exceed lo (physical)");
        ++r.accepted;
        while (blank_or_tab(*p)) ++p;
        // The text may end only after a complete range, so "100-200," is refused as a malformed
        // range 2.
        if (!*p) return r;
        if (*p++ != ',') return refuse(malformed);
    }
}

} // namespace

const env::Switch<InitialPadType> kDebugInitialPadType{"PSX_DEBUG_INITIAL_PAD_TYPE", parse_pad_type,
                                                       env::ReadAt::EachUse};
const env::Switch<std::optional<long long>> kRecordFrame{"PSX_RECORD_FRAME", parse_record_frame, env::ReadAt::EachUse};
const env::Switch<std::optional<AddressSpan>> kReadWatch{"PSX_READ_WATCH", parse_read_watch, env::ReadAt::EachUse};
const env::Switch<std::optional<long>> kIntroProbe{"PSX_ZB_INTRO_PROBE", parse_intro_probe, env::ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kPcProbe{"PSX_PC_PROBE", parse_pc_probe, env::ReadAt::EachUse};
// Its parser reads PSX_CYC_WATCH_N too, so that count has no effect here unless this switch gives
// an anchor.
const env::Switch<std::optional<CycleWatchArm>> kCycleWatch{"PSX_CYC_WATCH", parse_cycle_watch, env::ReadAt::EachUse};
const env::Switch<std::optional<AddressSpan>> kFnFilter{"PSX_FN_FILTER", parse_fn_filter, env::ReadAt::EachUse};
const env::Switch<BootWriteRanges> kWriteTraceBootRanges{"PSX_WTRACE_BOOT_RANGES", parse_boot_ranges,
                                                         env::ReadAt::EachUse};

} // namespace psx::switches
