// Version texts of packages and the ranges that dependencies and feature requirements
// name. Private to mods/: the rest of the program sees only package records.
#pragma once

#include <cstdint>
#include <string>

namespace VAVAdadizV4 {

struct SemVer {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::string prerelease; // everything after the first "-", unexamined
    bool valid = false;
};

// MAJOR.MINOR.PATCH with digits only (leading zeros allowed, each part within int64),
// then an optional "-" and any text. Never throws; anything else is valid == false.
SemVer parse_semver(const std::string& text);

// Sign only: below, equal or above. Two valid versions compare by numbers, then a
// release above its pre-releases, then the pre-release texts byte-wise (so rc.10 < rc.2).
// If either is not a version, the whole texts compare byte-wise.
int compare_semver(const std::string& a, const std::string& b);

// One operator and a literal operand: "" and "*" match anything; ">=", "<=", ">", "<"
// compare; "^" fixes the major number; any other range must equal the version text.
bool version_satisfies(const std::string& version, const std::string& range);

} // namespace VAVAdadizV4
