// A game's artwork folder (front and back covers, disc labels...) under an "artwork" root,
// one folder per game id, and the gallery's thumbnail drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct LauncherTexture;

namespace launcher_artwork {

// Pictures above this many bytes are left out.
inline constexpr std::uintmax_t kMaxImageBytes = 33554432u;

// 1 to 64 characters of letters, digits, "-", "." and "_", not starting with ".".
bool id_ok(const char* id);
std::filesystem::path root(const std::filesystem::path& folder);
// Empty for a refused id.
std::filesystem::path folder(const std::filesystem::path& artwork_root, const char* id);
// 0 front, 1 back, 2 disc, 3 anything else (by the case-folded file name).
int rank(const std::filesystem::path& path);
// The regular PNG, JPEG and TGA files of the game's folder (no links, at most 32 MiB),
// by rank and then by path; empty for a refused id or an unreadable folder.
std::vector<std::filesystem::path> scan(const std::filesystem::path& artwork_root, const char* id);

// The texture fitted into the box, centred across it, under an invisible button; true
// when clicked.
bool thumbnail(const LauncherTexture& texture, float box_width, float box_height, const char* button_id);

} // namespace launcher_artwork
