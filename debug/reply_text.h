// Building reply lines that grow item by item.
#pragma once

#include <cstdint>
#include <string>

namespace psx::debug {

// printf-style text appended to out (an item longer than 1 KiB is cut).
void append_fmt(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace psx::debug
