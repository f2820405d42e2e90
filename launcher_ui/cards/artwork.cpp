// The artwork folder: only plain picture files of a bounded size are offered to the
// decoder, and ids are kept to one safe path component.
#include "launcher_ui/cards/artwork.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "launcher/platform/launcher_platform.h"

namespace fs = std::filesystem;

namespace launcher_artwork {

namespace {

// Only A to Z change, whatever the locale; other bytes, such as those of a UTF-8 name, pass
// through as they are.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool image_extension(const fs::path& p) {
    const std::string ext = ascii_lower(p.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga";
}

} // namespace

// Since separators are refused and the first character cannot be a dot, neither ".." nor a nested
// path passes, and folder() can append the id to the root as a single component.
bool id_ok(const char* id) {
    if (!id) return false;
    const size_t n = std::strlen(id);
    if (n < 1 || n > 64 || id[0] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = id[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

fs::path root(const fs::path& folder_in) {
    fs::path p = folder_in.lexically_normal();
    // "games/" normalises to a path without a file name, and parent_path then drops just the
    // separator, so "games/" and "games" both give "games/artwork". A bare root directory is kept
    // as it is.
    if (!p.empty() && !p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p / "artwork";
}

fs::path folder(const fs::path& artwork_root, const char* id) {
    if (!id_ok(id)) return {};
    std::error_code ec;
    const fs::path abs = fs::absolute(artwork_root / id, ec);
    return ec ? fs::path() : abs.lexically_normal();
}

int rank(const fs::path& path) {
    const std::string name = ascii_lower(path.filename().string());
    // The first match wins, so "front_disc.png" ranks 0 and not 2.
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

std::vector<fs::path> scan(const fs::path& artwork_root, const char* id) {
    const fs::path dir = folder(artwork_root, id);
    if (dir.empty()) return {};
    std::vector<fs::path> out;
    try {
        std::error_code ec;
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) return {};
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return {};
            std::error_code sec;
            // symlink_status looks at the entry itself; status would follow a link and report its
            // target as a regular file.
            const fs::file_status st = it->symlink_status(sec);
            if (sec) break;
            if (fs::is_symlink(st) || !fs::is_regular_file(st)) continue;
            if (!image_extension(it->path())) continue;
            const std::uintmax_t size = it->file_size(sec);
            // A failed query ends the walk, but the pictures gathered so far are still sorted and
            // returned.
            if (sec) break;
            if (size > kMaxImageBytes) continue;
            out.push_back(it->path());
        }
    } catch (const fs::filesystem_error&) {
        return {};
    }
    // Directory order is unspecified, so the path breaks ties within a rank and keeps the
    // gallery's order stable between calls.
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        return a.string() < b.string();
    });
    return out;
}

bool thumbnail(const LauncherTexture& texture, float box_width, float box_height, const char* button_id) {
    float w = 0.0f, h = 0.0f;
    // Without a usable texture or box, w and h stay 0, which also avoids dividing by a zero size.
    if (box_height > 0.0f && texture.width > 0 && texture.height > 0 && box_width > 0.0f) {
        // The smaller ratio keeps the aspect and fits both sides: a 300 x 600 texture in a 200 x
        // 120 box gets 0.2, is drawn 60 x 120 and starts 70 from the left.
        const float s =
            std::min(box_height / static_cast<float>(texture.height), box_width / static_cast<float>(texture.width));
        w = static_cast<float>(texture.width) * s;
        h = static_cast<float>(texture.height) * s;
    }
    const ImVec2 cur = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cur.x + std::max(0.0f, (box_width - w) * 0.5f), cur.y));
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture.id)), ImVec2(w, h), ImVec2(0, 0),
                 ImVec2(1, 1), ImVec4(1, 1, 1, 1));
    // The cursor goes back to the picture's corner so that the button covers it. ImGui asserts on
    // a zero-sized InvisibleButton, hence the minimum of 1.
    ImGui::SetCursorPos(at);
    return ImGui::InvisibleButton(button_id, ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
}

} // namespace launcher_artwork
