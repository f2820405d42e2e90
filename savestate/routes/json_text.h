// A JSON string literal for the files save states and routes write beside themselves.
#pragma once

#include <string>
#include <string_view>

namespace psx::savestate {

// Quoted, with quote and backslash escaped and bytes below 0x20 as \u00XX.
std::string json_text(std::string_view text);

} // namespace psx::savestate
