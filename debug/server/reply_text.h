// Building reply lines that grow item by item.
#pragma once

#include <cstdint>
#include <string>

namespace psx::debug {

// printf-style text appended to out (an item longer than 1 KiB is cut).
void append_fmt(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// text (null as empty) escaped for a JSON string; stops before the escaped text would pass
// limit bytes, never inside an escape.
std::string json_escape_cut(const char* text, size_t limit);

// Room reserved up front for a reply; false when it cannot be had (the caller answers "oom").
bool reserve_reply(std::string& out, size_t bytes);

} // namespace psx::debug
