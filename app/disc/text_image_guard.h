// The text image guard: hands the game's program text, from the executable beside the
// program or from the disc, to the dirty-RAM code, so that native text dispatch can tell
// untouched game code from code the game has overwritten.
#pragma once

#include <cstdint>

namespace psx::app {

// Arms the guard from the local executable (its bytes after the 2048-byte header), else
// from the disc's boot executable; prints which, or that it is not armed. Never fails the
// start. True when armed.
bool arm_text_image_guard(const char* exe_path, uint32_t load_address, const char* disc_path);

} // namespace psx::app
