// The files and switches around the game image: PS1 memory cards, N64 Transfer Paks,
// battery saves, MSU-1 data and its patch, the GBA solar sensor and the smaller toggles.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/file_replace.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/media/memcard_format_file.h"
#include "launcher/media/rom_patch.h"

namespace {

// Applies the player's choices for a game's accessories to the launcher model and does the file
// work behind them. Public calls that take a model accept a null one, and those that take a card
// or port number check it before it indexes an array. A new card or pak path is stored first and
// inspected straight after, so the results kept in the model belong to the path beside them.
// Battery saves are copied to a backup before they are replaced or removed. The MSU-1 calls take a
// pending patch offer to a patched ROM next to the loaded one, which then becomes the loaded ROM.
bool card_index(const LauncherModel* m, int i) { return m && (i == 0 || i == 1); }

// What the players screen shows: a PS1 title of more than two players shows two until the
// multitap is on.
int visible_players(const LauncherModel* m) {
    // The count is clamped first, so 0 still shows one player and 12 shows eight. A multitap
    // setting of 0 or below counts as off: a PS1 title for five shows 2, then 5 once the setting
    // is above 0.
    const int players = std::clamp(m->player_count_max, 1, 8);
    const bool psx = m->profile && std::strcmp(m->profile->id, "psx") == 0;
    if (psx && players > 2 && m->settings.multitap_on <= 0) return 2;
    return players;
}

// The upper bound moves with the profile, the player count and the multitap, but
// launcher_model_pak_ports stops at 4, so an accepted p stays within the four ports.
bool pak_port(const LauncherModel* m, int p) { return m && p >= 0 && p < launcher_model_pak_ports(m); }

// Expects a p that pak_port has accepted. The old text and flag go first, so a missing inspector,
// an empty ROM path or a failed inspection leaves no result from an earlier pak.
void inspect_pak(LauncherModel* m, int p) {
    m->pak_results[p][0] = '\0';
    m->pak_inspected[p] = false;
    const char* rom = m->settings.tpak_rom_path[p];
    if (!m->pak_inspect || !rom[0]) return;
    // The inspector writes to a local record, and the model takes it over only on success. The
    // last byte is then forced to NUL, so a record filled to the end is still a terminated text.
    char record[sizeof m->pak_results[p]] = {};
    const char* save = m->settings.tpak_save_path[p][0] ? m->settings.tpak_save_path[p] : nullptr;
    if (m->pak_inspect(rom, save, record, (int)sizeof record)) {
        record[sizeof record - 1] = '\0';
        std::memcpy(m->pak_results[p], record, sizeof record);
        m->pak_inspected[p] = true;
    }
}

// With a ROM in place, a change of either path switches the port on, even after the player had
// turned it off (-1). Without a ROM the switch keeps its value and the inspection merely clears
// the old result.
void after_pak_change(LauncherModel* m, int p) {
    if (m->settings.tpak_rom_path[p][0]) m->settings.tpak_enabled[p] = 1;
    inspect_pak(m, p);
}

bool file_exists(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0;
}

// Keeps the current battery save as "<save>.bak"; true when there was none or it was kept.
bool back_up_save(const char* save) {
    if (!file_exists(save)) return true;
    char bak[600];
    // snprintf returns the length the full name needs. A save path of 595 characters gives 599 and
    // fits; one of 596 gives 600 and is refused, because a cut name would put the backup in some
    // other file.
    if (std::snprintf(bak, sizeof bak, "%s.bak", save) >= (int)sizeof bak) return false;
    return lm_copy_file(save, bak);
}

// Trimmed of blanks and tabs at both ends, then cut to the field.
void store_trimmed(char* dst, size_t size, const char* text) {
    if (!text) text = "";
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    // The size must be at least 1, or size - 1 wraps around. The cut comes after the trimming, so
    // blanks at the ends take no room from the text.
    n = std::min(n, size - 1);
    std::memcpy(dst, text, n);
    dst[n] = '\0';
}

} // namespace

// Memory cards.

void lm_inspect_memcard(LauncherModel* m, int i) {
    if (!card_index(m, i)) return;
    // Both flags drop before anything can fail. The mask may still hold an older card's blocks, so
    // it counts only while memcard_inspected is set.
    m->memcard_inspected[i] = false;
    m->memcard_readable[i] = false;
    const char* path = m->settings.memcard_path[i];
    if (!m->memcard_inspect || !path[0]) return;
    OstrelLauncherCMemcard card{};
    if (!m->memcard_inspect(path, &card)) return;
    uint16_t mask = 0;
    // Bit b stands for block b: a card with blocks 0 and 2 in use gives 1 + 4 = 5.
    for (int b = 0; b < 15; ++b)
        if (card.block_used[b]) mask |= (uint16_t)(1u << b);
    m->memcard_used_mask[i] = mask;
    // An unformatted card that could be opened still counts as inspected; only memcard_readable
    // tells the two apart.
    m->memcard_readable[i] = card.formatted != 0;
    m->memcard_inspected[i] = true;
}

// The result is a bit mask with one bit for each block, not a count. An inspected card wins; a
// fresh card, or one the inspector could not read, shows as empty. Only without an inspector is
// the profile's probe asked, and the model's mask is read after it has returned. The sample values
// are masks too: 37 is blocks 0, 2 and 5, and 9 is blocks 0 and 3.
int launcher_model_memcard_blocks_used(const LauncherModel* m, int i) {
    if (!card_index(m, i)) return 0;
    if (m->memcard_inspected[i]) return m->memcard_used_mask[i];
    if (m->memcard_fresh[i] || m->memcard_inspect) return 0;
    if (m->profile && m->profile->memcard_probe && m->profile->memcard_probe(m, i)) return m->memcard_used_mask[i];
    // The screens' sample cards, drawn when nothing can be read.
    return i == 0 ? 37 : 9;
}

void launcher_model_set_memcard_path(LauncherModel* m, int i, const char* path) {
    if (!card_index(m, i)) return;
    copy_str(m->settings.memcard_path[i], sizeof m->settings.memcard_path[i], path);
    m->memcard_fresh[i] = false;
    lm_inspect_memcard(m, i);
}

void launcher_model_toggle_memcard(LauncherModel* m, int i) {
    if (!card_index(m, i)) return;
    m->settings.memcard_inserted[i] = m->settings.memcard_inserted[i] > 0 ? 0 : 1;
}

bool launcher_model_new_memcard(LauncherModel* m, int i, const char* path) {
    if (!card_index(m, i) || !path || !*path) return false;
    if (ostrelui_memcard_format_file(path) != 0) return false;
    launcher_model_set_memcard_path(m, i, path);
    // Set after the path, because launcher_model_set_memcard_path clears this flag. When
    // formatting fails, the slot keeps its former card.
    m->memcard_fresh[i] = true;
    return true;
}

// Transfer Pak.

int launcher_model_pak_ports(const LauncherModel* m) {
    if (!m) return 0;
    int ports = visible_players(m);
    // A profile without accessory_ports is held to pak_port_limit as well. One with them and eight
    // players still ends at 4 ports through the clamp.
    if (!(m->profile && m->profile->accessory_ports)) ports = std::min(ports, (int)m->pak_port_limit);
    return std::clamp(ports, 0, 4);
}

void launcher_model_set_tpak_rom(LauncherModel* m, int p, const char* path) {
    if (!pak_port(m, p)) return;
    copy_str(m->settings.tpak_rom_path[p], sizeof m->settings.tpak_rom_path[p], path);
    after_pak_change(m, p);
}

void launcher_model_set_tpak_save(LauncherModel* m, int p, const char* path) {
    if (!pak_port(m, p)) return;
    copy_str(m->settings.tpak_save_path[p], sizeof m->settings.tpak_save_path[p], path);
    after_pak_change(m, p);
}

void launcher_model_clear_tpak(LauncherModel* m, int p) {
    if (!pak_port(m, p)) return;
    m->settings.tpak_rom_path[p][0] = '\0';
    m->settings.tpak_save_path[p][0] = '\0';
    after_pak_change(m, p);
}

// The switch has three states: above 0 is on, below 0 is off, and 0 follows whether a ROM is
// chosen. The fixed bound of 4, not pak_port, lets a port be read that the current player count
// hides.
bool launcher_model_tpak_enabled(const LauncherModel* m, int p) {
    if (!m || p < 0 || p >= 4) return false;
    const int32_t v = m->settings.tpak_enabled[p];
    return v > 0 || (v == 0 && m->settings.tpak_rom_path[p][0]);
}

void launcher_model_toggle_tpak(LauncherModel* m, int p) {
    if (!pak_port(m, p)) return;
    // Stores 1 or -1 and not 0, so the player's choice no longer depends on the ROM path.
    m->settings.tpak_enabled[p] = launcher_model_tpak_enabled(m, p) ? -1 : 1;
}

// Battery saves.

bool launcher_model_import_sram(LauncherModel* m, const char* path) {
    // The backup must succeed before the save is touched. There is one backup per save: after two
    // imports in a row, it holds the save from the first import.
    if (!m || !m->battery_save_path || !*m->battery_save_path || !path || !*path) return false;
    if (!back_up_save(m->battery_save_path)) return false;
    return lm_copy_file(path, m->battery_save_path);
}

bool launcher_model_clear_sram(LauncherModel* m) {
    if (!m || !m->battery_save_path || !*m->battery_save_path) return false;
    const char* save = m->battery_save_path;
    if (!file_exists(save)) return true;
    // Never delete a save whose copy could not be made.
    if (!back_up_save(save)) return false;
    return std::remove(save) == 0;
}

// MSU-1.

void launcher_model_toggle_msu1(LauncherModel* m) {
    if (m && m->msu1_offered) m->settings.Msu1Enabled = m->settings.Msu1Enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel* m, const char* path) {
    if (m) copy_str(m->settings.Msu1Dir, sizeof m->settings.Msu1Dir, path);
}

void launcher_model_skip_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_patch_pending) return;
    m->msu1_patch_pending = false;
    m->msu1_patch_skipped = true;
}

bool lm_msu1_target_path(const char* rom, char* out, size_t size) {
    if (!rom || !out || size == 0) return false;
    const char* name = rom;
    // The dot is searched for in the file name alone, so "/my.roms/Game" has no extension and
    // becomes "/my.roms/Game.msu1", while "/roms/Game.sfc" becomes "/roms/Game.msu1.sfc". Both
    // kinds of slash end a folder.
    for (const char* p = rom; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot) dot = name + std::strlen(name);
    const int written = std::snprintf(out, std::min<size_t>(size, 600), "%.*s%.*s.msu1%s", (int)(name - rom), rom,
                                      (int)(dot - name), name, dot);
    return written >= 0 && (size_t)written < std::min<size_t>(size, 600);
}

bool launcher_model_apply_msu1_patch(LauncherModel* m) {
    if (!m || !m->msu1_patch_pending || !m->rom_loaded || !m->msu1_rom) return false;
    char target[600];
    if (!lm_msu1_target_path(m->rom_path, target, sizeof target)) {
        std::fprintf(stderr, "launcher: cannot write %s\n", m->rom_path);
        return false;
    }
    // The null starts matter: when the ROM cannot be read, the patch is not read at all, and both
    // pointers are still passed to free.
    uint8_t *rom = nullptr, *patch = nullptr, *patched = nullptr;
    size_t rom_size = 0, patch_size = 0, patched_size = 0;
    bool ok = lm_read_whole_file(m->rom_path, &rom, &rom_size) && lm_read_whole_file(m->msu1_rom, &patch, &patch_size) &&
              ips_apply(rom, rom_size, patch, patch_size, &patched, &patched_size);
    std::free(rom);
    std::free(patch);
    if (!ok) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_rom);
        return false;
    }
    VAVAdadizV4::ReplaceFailure failure;
    // The view points into patched, so that buffer is freed only after the call, and before the
    // result is checked so that both outcomes release it.
    ok = VAVAdadizV4::replace_file_atomically(target, std::string_view((const char*)patched, patched_size), 0644,
                                              &failure);
    std::free(patched);
    if (!ok) {
        std::fprintf(stderr, failure.step == VAVAdadizV4::ReplaceFailure::Step::Write ? "launcher: short write to %s\n"
                                                                                      : "launcher: cannot write %s\n",
                     target);
        return false;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target);
    // The offer is closed before the patched ROM is set, so launcher_model_set_rom starts with no
    // patch pending.
    m->msu1_patch_pending = false;
    m->msu1_patch_skipped = true;
    launcher_model_set_rom(m, target);
    return true;
}

// Solar sensor.

void launcher_model_set_solar_zip(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) store_trimmed(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) store_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel* m, int v) {
    if (m && m->solar_offered) m->settings.solar_source = v ? 1 : 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* m, int v) {
    if (m && m->solar_offered) m->settings.solar_manual_step = std::clamp(v, 0, 8);
}

// Values outside 300 to 1200 move to the nearer end: 250 is stored as 300.
void launcher_model_set_solar_full_sun(LauncherModel* m, int v) {
    if (m && m->solar_offered) m->settings.solar_full_sun = std::clamp(v, 300, 1200);
}

// Other toggles.

void launcher_model_toggle_integer_scale(LauncherModel* m) {
    if (m && m->integer_scale_offered) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel* m) {
    if (m && m->hd_pack_offered) m->settings.hd_pack_enabled = m->settings.hd_pack_enabled ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel* m, const char* path) {
    if (m) copy_str(m->settings.hd_pack_dir, sizeof m->settings.hd_pack_dir, path);
}

void launcher_model_set_audio_device(LauncherModel* m, const char* name) {
    if (m) copy_str(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

const char* launcher_model_audio_device_label(const LauncherModel* m) {
    // The label for an empty name is for display and is not stored. Otherwise the pointer leads
    // into the model's own settings, so its text changes with the next
    // launcher_model_set_audio_device.
    if (!m || !m->settings.audio_device[0]) return "(system default)";
    return m->settings.audio_device;
}

namespace {
// With the bindings in the block a switch is stored there (0 or more reads as on);
// otherwise the NES binding store keeps both.
void set_zapper(LauncherModel* m, bool mouse, bool on) {
    OstrelLauncherCSettings& s = m->settings;
    if (mouse)
        m->zapper_mouse = on;
    else
        m->zapper_crosshair = on;
    if (m->bindings_in_settings) {
        (mouse ? s.zapper_mouse : s.zapper_crosshair) = on ? 1 : -1;
        return;
    }
    // The binding store takes both switches in one call, so the model's copies have to be up to
    // date for the one that was not changed too.
    launcher_binds_set_zapper(m->zapper_mouse ? 1 : 0, m->zapper_crosshair ? 1 : 0);
}

bool zapper_on(const LauncherModel* m, bool mouse) {
    if (m->bindings_in_settings) return (mouse ? m->settings.zapper_mouse : m->settings.zapper_crosshair) >= 0;
    return mouse ? m->zapper_mouse : m->zapper_crosshair;
}
} // namespace

void launcher_model_toggle_zapper_mouse(LauncherModel* m) {
    // The current state is read from the same place set_zapper writes to. With the bindings in the
    // settings, an untouched 0 reads as on, so the first toggle stores -1.
    if (m && m->zapper_offered) set_zapper(m, true, !zapper_on(m, true));
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m) {
    if (m && m->zapper_offered) set_zapper(m, false, !zapper_on(m, false));
}
