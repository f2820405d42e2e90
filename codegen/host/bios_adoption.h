// The BIOS image given to Generate: the staged choice, a bios.cfg side file, or a retail
// SCPH-1001 image found near the project.
#pragma once

#include <cstddef>

namespace codegen_host {

// The first of path, root/path and product directory/path that is a regular file, as its
// real path (or as built when that cannot be taken). Relative paths only try the last two.
bool absolutize_existing_file(char* out, size_t cap, const char* path);

// A regular file of exactly 512 KB whose CRC-32 is the reference SCPH-1001 image's.
bool is_retail_bios_image(const char* path);

// 1 with a BIOS path for Generate, else 0 with out empty (the generator runs without one).
bool resolve_bios_arg(char* out, size_t cap);

} // namespace codegen_host
