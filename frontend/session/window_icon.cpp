/*
 * Finds the icon file once, decodes it to RGBA pixels and gives them to the window.
 * psx_apply_window_icon drives it: the cached path comes from psx_window_icon_path,
 * load_window_icon fills an IconImage, and any failed step returns early and leaves the window as
 * it was.
 */
#include "frontend/session/window_icon.h"

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/platform_window.h"
#include "startup/startup_switches.h"

namespace psx::frontend {

namespace {

namespace fs = std::filesystem;

constexpr const char* kIconName = "vavadadiz.png";

// The folder holding the named file; empty when the path cannot be made absolute.
fs::path folder_of(const std::string& file) {
    // The error_code form reports failure without throwing; a relative name is resolved against
    // the working directory.
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return ec ? fs::path() : absolute.parent_path();
}

// Takes the first source that yields a folder: the AppImage, then the program, then the platform's
// base path, then the working directory.
fs::path base_folder(const std::string& appimage, const std::string& program_path, const std::string& base_path) {
    if (!appimage.empty()) {
        if (fs::path p = folder_of(appimage); !p.empty()) return p;
    }
    if (!program_path.empty()) {
        if (fs::path p = folder_of(program_path); !p.empty()) return p;
    }
    if (!base_path.empty()) {
        fs::path p(base_path);
        // A path ending in a separator has no file name: "/opt/game/" becomes "/opt/game", while
        // "/opt/game" is kept.
        return p.has_filename() ? p : p.parent_path(); // without the trailing separator
    }
    return ".";
}

std::string find_icon(const char* program_path) {
    const char* appimage = psx::startup::kStartupSwitches.appimage.get();
    const std::string program = program_path ? program_path : "";
    // The platform is asked only when nothing better names the folder.
    const std::string base = (appimage && *appimage) || !program.empty() ? std::string() : platform::base_path();
    for (const fs::path& candidate : window_icon_candidates(appimage ? appimage : "", program, base)) {
        std::error_code ec;
        // An error while checking a candidate counts as not found, so the search goes on.
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

} // namespace

std::vector<fs::path> window_icon_candidates(const std::string& appimage, const std::string& program_path,
                                             const std::string& base_path) {
    const fs::path base = base_folder(appimage, program_path, base_path);
    return {base / "assets" / kIconName, base / kIconName, base / ".." / "assets" / kIconName};
}

bool load_window_icon(const fs::path& file, IconImage* out) {
    if (!out) return false;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    // Read one byte past the limit to tell a file that is too large without trusting its size.
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n = 0;
    // A file of exactly the limit is read once more to see whether data follows; the buffer can
    // pass the limit by at most one chunk.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kWindowIconMaxBytes)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error || bytes.empty() || bytes.size() > kWindowIconMaxBytes) return false;
    int w = 0, h = 0, channels = 0;
    // The final 4 requests four channels whatever the file holds. The size limit keeps the cast to
    // int in range.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return false;
    const bool ok = w > 0 && h > 0;
    if (ok) {
        out->width = w;
        out->height = h;
        // Widened before multiplying so that large dimensions do not overflow int; 32 by 32 pixels
        // give 4096 bytes.
        out->rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    }
    stbi_image_free(pixels);
    return ok;
}

void psx_apply_window_icon(platform::Window* window, const char* program_path) {
    if (!window) return;
    const char* path = psx_window_icon_path(program_path);
    if (!path || !*path) return;
    IconImage icon;
    if (!load_window_icon(path, &icon)) return;
    platform::window_set_icon_rgba(window, icon.rgba.data(), icon.width, icon.height);
}

} // namespace psx::frontend

extern "C" const char* psx_window_icon_path(const char* program_path) {
    static std::once_flag once;
    static std::string answer;
    // Later calls ignore their program_path, and an empty result is kept too. The static string
    // keeps the returned pointer valid after the call.
    std::call_once(once, [program_path] { answer = psx::frontend::find_icon(program_path); });
    return answer.c_str();
}
