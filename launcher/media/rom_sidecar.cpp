// The sidecar files that remember the chosen paths for the next run (rom.cfg, disc.cfg
// with one path a line, bios.cfg). Each is replaced whole through a temporary name, so a
// crash never leaves a half-written path for the next run to follow.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "config/file_replace.h"
#include "launcher/model/launcher_model.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxSidecarPath = 1100;

bool ends_with_separator(const char* s) {
    const size_t n = std::strlen(s);
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

} // namespace

// Only a bare name is placed in folder. A name that already holds a slash or backslash is used as
// it stands, as is any name when folder is null or empty. With folder /opt/game, rom.cfg becomes
// /opt/game/rom.cfg, while cfg/rom.cfg stays unchanged.
bool lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return false;
    const bool bare = !std::strchr(name, '/') && !std::strchr(name, '\\');
    const int n = bare && folder && *folder ? std::snprintf(out, size, "%s/%s", folder, name)
                                            : std::snprintf(out, size, "%s", name);
    // snprintf returns the length the whole text needs, so n equal to size already means that the
    // last character was cut for the terminator. On false, out may still hold that cut text.
    return n >= 0 && (size_t)n < size;
}

// A null or empty folder leaves the path relative to the working directory. Empty content means
// there is nothing to remember, so the file is deleted instead of being written blank.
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
    // remove returns false without an error when no file was there, and !ec turns that case into
    // success.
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

namespace {

constexpr size_t kDiscListSize = 4160;

// Compares the last path part without regard to case, so tried must hold bare names;
// lm_load_cached_rom_path strips the folders before it stores one.
bool name_tried(const std::vector<std::string>& tried, const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    for (const std::string& t : tried)
        if (lps_streq_ci(t.c_str(), part)) return true;
    return false;
}

// The first line of a sidecar when it names an image that is still there.
bool first_line_names_a_file(const char* sidecar, char* out) {
    if (!lm_file_opens(sidecar)) return false;
    FILE* f = std::fopen(sidecar, "rb");
    if (!f) return false;
    char line[1100];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    // 1023 characters and the terminator fill the 1024 bytes that out must offer. A line longer
    // than the local buffer arrives cut to 1099 characters and is refused here as well.
    if (n == 0 || n > 1023 || !lm_file_opens(line)) return false;
    copy_str(out, 1024, line);
    return true;
}

void write_in_folder(const char* folder, const std::string& rom, const std::string& discs, const std::string& bios) {
    lm_write_sidecar_in_dir(folder, "rom.cfg", rom.c_str());
    lm_write_sidecar_in_dir(folder, "disc.cfg", discs.c_str());
    lm_write_sidecar_in_dir(folder, "bios.cfg", bios.c_str());
}

} // namespace

// Looks relative to the working directory first and beside the executable second. out needs room
// for 1024 bytes and stays empty when neither place has a usable sidecar.
bool lm_try_cached_rom_name(const char* name, char* out) {
    if (!name || !*name || !out) return false;
    out[0] = '\0';
    if (first_line_names_a_file(name, out)) return true;
    char program_dir[1024], beside[1100];
    if (!lm_program_folder(program_dir, sizeof program_dir) ||
        !lm_cache_candidate_path(program_dir, name, beside, sizeof beside))
        return false;
    return first_line_names_a_file(beside, out);
}

bool lm_load_cached_rom_path(const OstrelLauncherCGameInfo* game_info, const char* proposed, char* out) {
    if (out) out[0] = '\0';
    // A proposed path that still opens wins: no sidecar is read and out stays empty.
    if (!out || lm_file_opens(proposed)) return false;
    const OstrelLauncherCGameDescription* d = game_info ? game_info->description : nullptr;
    const char* own = d && d->rom_sidecar_name && *d->rom_sidecar_name ? d->rom_sidecar_name : "rom.cfg";
    std::vector<std::string> tried;
    // Without a name from the game the list is rom.cfg, rom.cfg, disc.cfg, and name_tried drops
    // the second one.
    for (const char* name : {own, "rom.cfg", "disc.cfg"}) {
        if (name_tried(tried, name)) continue;
        const char* part = name;
        for (const char* p = name; *p; ++p)
            if (*p == '/' || *p == '\\') part = p + 1;
        tried.emplace_back(part);
        if (lm_try_cached_rom_name(name, out)) return true;
    }
    out[0] = '\0';
    return false;
}

void lm_persist_setup_sidecars(const LauncherModel* m) {
    if (!m) return;
    // 1
    const std::string rom = m->rom_loaded ? m->rom_path : "";
    const std::string bios = m->bios_applies && m->settings.bios_path[0] ? m->settings.bios_path : "";
    // disc.cfg holds just the loaded image unless there are two or more discs, at least one of
    // them opens and the joined list stays below kDiscListSize.
    std::string discs = rom;
    if (m->disc_count >= 2) {
        std::string list;
        bool any_opens = false;
        for (int i = 0; i < m->disc_count; ++i) {
            const char* path = launcher_model_disc_path(m, i);
            // A disc without a path still takes up its line, so line numbers keep matching disc
            // positions. With only discs 1 and 3 set, the second line is blank.
            if (i) list += '\n';
            list += path;
            any_opens = any_opens || (*path && lm_file_opens(path));
        }
        if (any_opens && list.size() < kDiscListSize) discs = list;
    }
    // 2
    if (!m->host_persists_paths) {
        // The same three files go to each folder, and an empty text removes the old file there, so
        // no folder keeps a path that the others have dropped.
        write_in_folder(nullptr, rom, discs, bios);
        char program_dir[1024];
        if (lm_program_folder(program_dir, sizeof program_dir)) write_in_folder(program_dir, rom, discs, bios);
        if (m->build_product_path[0]) {
            const fs::path folder = fs::path(m->build_product_path).parent_path();
            if (!folder.empty() && folder.string().size() <= 1023) write_in_folder(folder.c_str(), rom, discs, bios);
        }
    }
    // 3
    if (m->disc_count >= 2 && m->persist_disc_set) {
        const char* paths[kLauncherMaxDiscs];
        const int count = m->disc_count < kLauncherMaxDiscs ? m->disc_count : kLauncherMaxDiscs;
        for (int i = 0; i < count; ++i) paths[i] = launcher_model_disc_path(m, i);
        // Just one of the two callbacks runs, and the one for the whole set goes first. Both work
        // independently of host_persists_paths, which governs the sidecar files alone.
        m->persist_disc_set(m->persist_user, paths, count, bios.c_str());
    } else if (m->persist_paths) {
        m->persist_paths(m->persist_user, m->rom_path, bios.c_str());
    }
}
