/*
 * Splits a setting's value into two key names at a comma, where a comma may itself be either name.
 * Blanks around each part are dropped.
 */
#include "platform/platform_keys.h"

namespace psx::platform {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

KeyNamePair split_key_names(std::string_view value) {
    value = trimmed(value);
    KeyNamePair pair;
    std::string_view rest;
    if (!value.empty() && value.front() == ',') {
        pair.first = value.substr(0, 1);
        rest = value.substr(1);
    } else {
        const size_t comma = value.find(',');
        pair.first = trimmed(value.substr(0, comma));
        if (comma == std::string_view::npos) return pair;
        rest = value.substr(comma);
    }
    rest = trimmed(rest);
    // Just one comma is taken as the separator, so ",,A" gives "," and "A", while "A,," gives "A"
    // and ",".
    if (!rest.empty() && rest.front() == ',') rest = trimmed(rest.substr(1));
    pair.second = rest;
    return pair;
}

} // namespace psx::platform
