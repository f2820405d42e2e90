/*
 * Parses three-part versions, orders them and tests one against a range. The valid flag that
 * parse_semver sets picks the ordering: by numbers when both texts parse, else by the bytes of the
 * whole texts. A range is a single optional operator and a version, with nothing trimmed between
 * them.
 */
#include "mods/internal/semver.h"

#include <charconv>
#include <string_view>

namespace VAVAdadizV4 {

namespace {

// One core number: non-empty, ASCII digits only, within int64.
bool parse_part(std::string_view part, std::int64_t& out) {
    if (part.empty()) return false;
    for (char c : part)
        if (c < '0' || c > '9') return false;
    // Overflow comes back through ec, so 9223372036854775808 is refused instead of wrapped.
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc() && end == part.data() + part.size();
}

int compare_bytes(std::string_view a, std::string_view b) {
    // std::string_view compares through char_traits<char>, which orders as unsigned char.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_numbers(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

SemVer parse_semver(const std::string& text) {
    SemVer v;
    std::string_view core = text;
    // The first dash splits, so 1.0.0-rc-1 has the prerelease "rc-1", and dashes in it do no harm.
    const std::size_t dash = core.find('-');
    if (dash != std::string_view::npos) {
        v.prerelease = text.substr(dash + 1);
        core = core.substr(0, dash);
    }
    const std::size_t dot1 = core.find('.');
    // A fresh SemVer also drops the prerelease stored above.
    if (dot1 == std::string_view::npos) return SemVer{};
    const std::size_t dot2 = core.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return SemVer{};
    // A fourth part, or a trailing ".", leaves a non-digit inside the patch part.
    if (!parse_part(core.substr(0, dot1), v.major) || !parse_part(core.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
        !parse_part(core.substr(dot2 + 1), v.patch))
        return SemVer{};
    v.valid = true;
    return v;
}

int compare_semver(const std::string& a, const std::string& b) {
    const SemVer va = parse_semver(a);
    const SemVer vb = parse_semver(b);
    // One unparsed side is enough: "1.10" against "1.9.0" compares bytes and gives -1.
    if (!va.valid || !vb.valid) return compare_bytes(a, b);
    if (int c = compare_numbers(va.major, vb.major)) return c;
    if (int c = compare_numbers(va.minor, vb.minor)) return c;
    if (int c = compare_numbers(va.patch, vb.patch)) return c;
    // A release ranks above its own prereleases: 1.0.0 is greater than 1.0.0-rc.
    if (va.prerelease.empty() != vb.prerelease.empty()) return va.prerelease.empty() ? 1 : -1;
    return compare_bytes(va.prerelease, vb.prerelease);
}

bool version_satisfies(const std::string& version, const std::string& range) {
    if (range.empty() || range == "*") return true;
    const std::string_view r = range;
    // The two-character operators go first; otherwise ">=1.0.0" would match ">" and leave
    // "=1.0.0".
    if (r.starts_with(">=")) return compare_semver(version, range.substr(2)) >= 0;
    if (r.starts_with("<=")) return compare_semver(version, range.substr(2)) <= 0;
    if (r.starts_with(">")) return compare_semver(version, range.substr(1)) > 0;
    if (r.starts_with("<")) return compare_semver(version, range.substr(1)) < 0;
    if (r.starts_with("^")) {
        const SemVer want = parse_semver(range.substr(1));
        const SemVer have = parse_semver(version);
        // With ^1.2.0, 1.9.0 passes while 1.1.9 and 2.0.0 fail.
        return want.valid && have.valid && want.major == have.major && compare_semver(version, range.substr(1)) >= 0;
    }
    return version == range;
}

} // namespace VAVAdadizV4
