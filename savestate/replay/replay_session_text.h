// Two small texts of the replay session: the names of divergent digest parts, and one value
// of a "key=value" line text such as the product identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace psx::savestate {

// "core", "av", "aux", "ext" for bits 1, 2, 4, 8, joined by ","; "none" for no bit.
std::string replay_digest_parts_text(uint32_t mask);
// The value of the first line whose key is exactly key, cut to size - 1; empty when absent.
void replay_line_value(const char* text, const char* key, char* out, size_t size);

} // namespace psx::savestate
