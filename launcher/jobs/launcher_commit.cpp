// Handing the settings block back to start-up, and remembering a verified cartridge ROM
// for the next run.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

constexpr size_t kMaxRememberedPath = 1023;

// Any reference hash, or one known dump with supported equal to 1, means that the ROM can be
// judged and so needs a verdict before it is remembered.
bool wants_verification(const LauncherModel* m) {
    if (m->rom_crc32_present || m->rom_sha256_count > 0 || m->rom_sha1_count > 0) return true;
    for (int i = 0; i < m->known_dump_count; ++i)
        if (m->known_dumps[i].supported == 1) return true;
    return false;
}

bool file_opens(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Excludes programs with a setup, multi-disc sets and host-verified media. The file must still
// open, and a ROM that can be judged must have verdict 1; with nothing to judge by, it is accepted
// as it is.
bool rom_worth_remembering(const LauncherModel* m) {
    if (m->setup_offered || m->disc_count > 1) return false;
    if (!m->profile || m->profile->host_verifies_media) return false;
    if (!m->rom_loaded || !m->rom_path[0] || !file_opens(m->rom_path)) return false;
    return !wants_verification(m) || m->rom_verdict == 1;
}

void remember_rom(const LauncherModel* m) {
    char* resolved = realpath(m->rom_path, nullptr);
    if (!resolved) return;
    // A longer path is not stored at all, because a shortened one would name a different file. The
    // buffer from realpath is freed either way.
    const bool fits = std::strlen(resolved) <= kMaxRememberedPath;
    if (fits) {
        const char* name = m->rom_sidecar_name ? m->rom_sidecar_name : "rom.cfg";
        lm_write_sidecar_in_dir(nullptr, name, resolved);
        char program_dir[1024], beside[1100];
        // A second copy goes beside the program, provided that its folder is found and the joined
        // path can be formed.
        if (lm_program_folder(program_dir, sizeof program_dir) &&
            lm_cache_candidate_path(program_dir, name, beside, sizeof beside))
            lm_write_sidecar_in_dir(nullptr, beside, resolved);
    }
    std::free(resolved);
}

} // namespace

void launcher_model_commit(LauncherModel* m, OstrelLauncherCSettings* settings_out) {
    if (!m) return;
    // A null settings_out skips just this copy; the ROM is still considered.
    if (settings_out) std::memcpy(settings_out, &m->settings, sizeof *settings_out);
    if (rom_worth_remembering(m)) remember_rom(m);
}
