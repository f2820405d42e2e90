/*
 * Finds a BIOS image whose file name differs from the configured one, by comparing model tokens.
 * resolve_bios_rom tries the exact path, then its folder, then the "bios" folder inside that, and
 * does not look at file contents.
 */
#include "config/bios_resolve.h"

#include <system_error>

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Returns the first match in directory order, which is unspecified, or an empty path. Filesystem
// errors end the search without throwing from these calls.
fs::path find_model_in(const fs::path& folder, const std::string& token) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        if (bios_name_matches(it->path(), token)) return it->path();
    }
    return {};
}

} // namespace

std::string bios_model_token(const fs::path& file) {
    std::string stem = file.stem().string();
    // Without a dash the whole stem is the token.
    if (const auto dash = stem.rfind('-'); dash != std::string::npos) stem.erase(0, dash + 1);
    return upper_ascii(std::move(stem));
}

bool bios_name_matches(const fs::path& file, const std::string& token) {
    const std::string ext = upper_ascii(file.extension().string());
    return (ext == ".BIN" || ext == ".ROM") && bios_model_token(file) == token;
}

fs::path resolve_bios_rom(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    const auto st = fs::status(path, ec);
    // A directory of that name does not count as the image, so the search goes on.
    if (fs::exists(st) && !fs::is_directory(st)) return path;
    const std::string token = bios_model_token(path);
    const fs::path parent = path.parent_path();
    if (fs::path hit = find_model_in(parent, token); !hit.empty()) return hit;
    if (fs::path hit = find_model_in(parent / "bios", token); !hit.empty()) return hit;
    return path;
}

} // namespace VAVAdadizV4
