// The game window's icon: vavadadiz.png in the program's assets folder, beside the
// program or in the assets folder one level up, found once per process. An AppImage is
// looked up beside its image file rather than inside its mount.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
// The icon file, or an empty string; the first call's answer holds for the process.
PSX_EXPORT const char* psx_window_icon_path(const char* program_path);
PSX_END_DECLS

namespace psx::frontend {

inline constexpr uintmax_t kWindowIconMaxBytes = uintmax_t{64} << 20;

// Sets the window's icon; a missing or bad icon leaves the default one, silently.
void psx_apply_window_icon(platform::Window* window, const char* program_path);

// The places looked at, in order, for the APPIMAGE value, the program path and the
// platform's base path (each may be empty).
std::vector<std::filesystem::path> window_icon_candidates(const std::string& appimage, const std::string& program_path,
                                                          const std::string& base_path);

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // bytes R, G, B, A
};
// Reads and decodes an icon file of at most kWindowIconMaxBytes; false for anything else.
bool load_window_icon(const std::filesystem::path& file, IconImage* out);

} // namespace psx::frontend
