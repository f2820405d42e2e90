/*
 * Turns a path named by a client into one inside a single process-wide folder, creating the
 * folders on the way to it. The folder and its set flag are shared statics; if nothing set them,
 * the first call of output_folder takes the working directory of that moment and keeps it.
 * Resolving judges the text alone first, then walks the components on disk, so a path refused for
 * its text creates nothing, while one refused during the walk may leave folders already made.
 */
#include "debug/server/output_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace psx::debug {
namespace {

std::filesystem::path s_folder;
bool s_set = false;

enum class Entry { Missing, Folder, File, Link, Error };

// lstat reports a link itself rather than its target, so a dangling link is Link and not Missing.
// Whatever is neither link nor directory, a FIFO for instance, counts as File.
Entry entry_at(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? Entry::Missing : Entry::Error;
    if (S_ISLNK(st.st_mode)) return Entry::Link;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::File;
}

} // namespace

void output_folder_set_to_cwd() {
    std::error_code ec;
    output_folder_set(std::filesystem::current_path(ec));
}

void output_folder_set(const std::filesystem::path& folder) {
    s_folder = folder;
    s_set = true;
}

const std::filesystem::path& output_folder() {
    if (!s_set) output_folder_set_to_cwd();
    return s_folder;
}

bool output_path_resolve(const char* client_path, std::filesystem::path* out, std::string* error) {
    const auto refuse = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!client_path || !*client_path) return refuse(kOutsideOutputFolder);
    const std::filesystem::path rel(client_path);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return refuse(kOutsideOutputFolder);
    std::vector<std::filesystem::path> parts;
    // Empty and "." parts are dropped: "a//./b.png" gives a, b.png, and "a/" ends as the file name
    // a.
    for (const auto& part : rel) {
        if (part == "..") return refuse(kOutsideOutputFolder);
        if (part.empty() || part == ".") continue;
        parts.push_back(part);
    }
    if (parts.empty()) return refuse(kOutsideOutputFolder);
    // Checked and made one component at a time, so a link planted anywhere on the way is
    // seen before anything is created beyond it.
    std::filesystem::path at = output_folder();
    for (size_t i = 0; i < parts.size(); ++i) {
        at /= parts[i];
        const bool last = i + 1 == parts.size();
        switch (entry_at(at)) {
            case Entry::Link: return refuse(kOutsideOutputFolder);
            case Entry::Error: return refuse("cannot open file");
            case Entry::Folder:
                if (last) return refuse("cannot open file");
                break;
            case Entry::File:
                if (!last) return refuse("cannot open file");
                break;
            // For "shots/a.png" a missing shots is made here, while a missing a.png is left for
            // the writer to create.
            case Entry::Missing:
                if (!last && ::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) return refuse("cannot open file");
                break;
        }
    }
    if (out) *out = at;
    return true;
}

} // namespace psx::debug
