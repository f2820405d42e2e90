/*
 * Ties four rewind environment variables to parsers that keep "not set" apart from a value. Null
 * or empty text gives nullopt, so a set "0" still counts as an explicit choice.
 */
#include "savestate/savestate_switches.h"

#include <cstdlib>

namespace psx::switches {

namespace {

std::optional<bool> set_flag(const char* t) {
    if (!t || !*t) return std::nullopt;
    return t[0] != '0';
}

std::optional<int> set_number(const char* t) {
    if (!t || !*t) return std::nullopt;
    // Text with no leading number, such as "abc", gives 0, not nullopt.
    return std::atoi(t);
}

} // namespace

const env::Switch<std::optional<bool>> kRewind{"PSX_REWIND", set_flag};
const env::Switch<std::optional<int>> kRewindInterval{"PSX_REWIND_INTERVAL", set_number};
const env::Switch<std::optional<int>> kRewindFmvInterval{"PSX_REWIND_FMV_INTERVAL", set_number};
const env::Switch<std::optional<int>> kRewindDepth{"PSX_REWIND_DEPTH", set_number};

} // namespace psx::switches
