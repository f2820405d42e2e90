// Stand-ins for the launcher model's areas that are not built yet: ROM and disc
// identification, the per-option rules of the display, player and accessory settings,
// the password record, memory-card inspection and the BIOS status. Each keeps the least
// behaviour the model's start needs; the areas' own files replace this one whole.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "launcher/launcher_model.h"

void launcher_model_set_rom(LauncherModel* m, const char* path) {
    if (!m) return;
    if (!path) path = "";
    if (m->disc_selection_locked && std::strcmp(path, m->rom_path) != 0) return;
    m->rom_loaded = path[0] != '\0';
    copy_str(m->rom_path, sizeof m->rom_path, path);
    m->rom_verdict = 0;
    m->rom_detail[0] = m->rom_identified_as[0] = '\0';
    m->effective_rom_path[0] = '\0';
    const char* slash = std::strrchr(m->rom_path, '/');
    copy_str(m->rom_file_name, sizeof m->rom_file_name,
             m->rom_loaded ? (slash ? slash + 1 : m->rom_path) : "(none)");
    struct stat st {};
    if (m->rom_loaded && stat(m->rom_path, &st) == 0 && st.st_size > 0)
        std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)",
                      (double)st.st_size / (1024.0 * 1024.0), (long)(st.st_size / 131072));
    else
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    m->settings.disc_number = m->disc_selected >= 0 && m->discs ? (m->discs[m->disc_selected].number > 0
                                                                       ? m->discs[m->disc_selected].number
                                                                       : m->disc_selected + 1)
                                                                 : 0;
}

bool lm_load_cached_rom_path(const OstrelLauncherCGameInfo*, const char*, char* out) {
    if (out) out[0] = '\0';
    return false;
}

void launcher_model_apply_renderer_choice(LauncherModel*) {}
void launcher_model_init_options(LauncherModel*) {}
void launcher_model_password_reload(LauncherModel*) {}
void launcher_model_inspect_memcard(LauncherModel*, int) {}
void launcher_model_refresh_bios_status(LauncherModel*) {}
bool launcher_model_bios_blocks_setup(const LauncherModel*) { return false; }
