// The one-line sidecar files that remember a chosen path for the next run. Each is
// replaced whole through a temporary name, so a crash never leaves a half-written path
// for the next run to follow.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "config/file_replace.h"
#include "launcher/launcher_model.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSidecarPath = 1100;

bool ends_with_separator(const char* s) {
    const size_t n = std::strlen(s);
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

} // namespace

bool lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return false;
    const bool bare = !std::strchr(name, '/') && !std::strchr(name, '\\');
    const int n = bare && folder && *folder ? std::snprintf(out, size, "%s/%s", folder, name)
                                            : std::snprintf(out, size, "%s", name);
    return n >= 0 && (size_t)n < size;
}

bool lm_write_sidecar_in_dir(const char* folder, const char* name, const char* content) {
    if (!name || !*name) return false;
    std::string path;
    if (folder && *folder) {
        path = folder;
        if (!ends_with_separator(folder)) path += '/';
    }
    path += name;
    if (path.size() >= kMaxSidecarPath) return false;
    std::error_code ec;
    if (!content || !*content) return fs::remove(path, ec) || !ec;
    std::string why;
    return psx::atomic_write_file(path, std::string(content) + "\n", &why);
}

bool lm_program_folder(char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = '\0';
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !self.has_parent_path()) return false;
    const std::string dir = self.parent_path().string();
    if (dir.size() >= size) return false;
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return true;
}
