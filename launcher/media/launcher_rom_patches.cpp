// Soft patches (IPS or BPS) for cartridge ROMs: the player's choice, and the patched image
// prepared before launch from a verified ROM, cached under a name made of both digests.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/file_replace.h"
#include "launcher/media/launcher_hashes.h"
#include "launcher/model/launcher_model.h"
#include "launcher/media/rom_patch.h"

namespace {

// Turns the chosen patch and the loaded ROM into a patched file on disk and records in the model
// where it lies. Choosing, clearing or toggling a patch drops the earlier prepared path and
// digest, so launcher_model_prepare_rom_patch has to run again afterwards. That function checks
// the preconditions and reads both inputs, then prepare applies the patch, compares digests and
// publishes the result through a temporary file. Outcomes reach the player as text in
// rom_patch_status, while the return value tells the caller whether it may go on.
void status(LauncherModel* m, const char* text) { copy_str(m->rom_patch_status, sizeof m->rom_patch_status, text); }

// The path and the digest describe the same image, so they are emptied together.
void clear_prepared(LauncherModel* m) {
    m->effective_rom_path[0] = '\0';
    m->patched_sha1[0] = '\0';
}

void sha1_hex(const uint8_t* data, size_t size, char out[41]) {
    uint8_t digest[20];
    // The digest is 20 bytes, hence 40 hex characters and a terminator in out.
    ostrelui_sha1_compute(data, size, digest);
    ostrelui_sha1_hex(digest, out);
}

// Lets the cache path be joined without doubling the separator; both slash styles count.
bool ends_with_separator(const char* s) {
    const size_t n = std::strlen(s);
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

// Writes the data to tmp and flushes it; a failure leaves no temporary behind.
bool write_temporary(const char* tmp, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(tmp, "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    // Closing is part of the write: buffered bytes may reach the disk only now, so a full disk can
    // show up here after fwrite reported success. The file is closed even when fwrite fell short.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::remove(tmp);
    return false;
}

// Steps 4 to 9 once the inputs are known to be there; the patched data is freed by the caller.
bool prepare(LauncherModel* m, uint8_t* rom, size_t rom_size, uint8_t* patch, size_t patch_size) {
    // The patched image belongs to this function and is released below once it has been written;
    // rom and patch remain the caller's to free.
    uint8_t* patched = nullptr;
    size_t patched_size = 0;
    // 5
    if (!rom_patch_apply(rom, rom_size, patch, patch_size, &patched, &patched_size)) {
        status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
        return false;
    }
    // 6
    char patch_sha1[41], patched_sha1[41];
    sha1_hex(patch, patch_size, patch_sha1);
    sha1_hex(patched, patched_size, patched_sha1);
    bool ok = false;
    char cache[512], tmp[520];
    // The expected digest is optional: a null or empty one accepts the result of whatever patch
    // applied. Letter case is ignored because hex digests may be written either way.
    if (m->rom_patched_sha1 && *m->rom_patched_sha1 && strcasecmp(m->rom_patched_sha1, patched_sha1) != 0) {
        status(m, "This executable was built for a different patch release.");
    } else {
        // 7
        std::snprintf(m->settings.patch_identity_tail, sizeof m->settings.patch_identity_tail, "%08x",
                      ostrelui_crc32_compute(patched, patched_size));
        // 8
        const char* dir = m->rom_patch_cache_dir;
        // Naming the file by source and patch digests keeps different pairs apart. With the
        // directory "cache", the name is 5 + 1 + 40 + 1 + 40 = 87 characters before the extension.
        const int n = std::snprintf(cache, sizeof cache, "%s%s%s-%s%s", dir, ends_with_separator(dir) ? "" : "/",
                                    m->rom_sha1_hex, patch_sha1, lm_path_extension(m->rom_path));
        // The extra 8 bytes of tmp leave room for ".tmp" after the longest cache path that fits. A
        // truncated path is refused, since it could name some other file.
        const int t = n >= 0 && n < (int)sizeof cache ? std::snprintf(tmp, sizeof tmp, "%s.tmp", cache) : -1;
        if (n < 0 || n >= (int)sizeof cache || t < 0 || t >= (int)sizeof tmp) {
            status(m, "The patched-ROM cache path is too long.");
        } else if (!write_temporary(tmp, patched, patched_size)) {
            status(m, "Could not write the patched-ROM cache.");
        } else if (!VAVAdadizV4::publish_temporary_file(tmp, cache)) {
            // The rename replaces an older cache file in one step: it is never deleted first.
            status(m, "Could not publish the patched-ROM cache.");
        } else {
            ok = true;
        }
    }
    std::free(patched);
    if (!ok) return false;
    // 9
    copy_str(m->effective_rom_path, sizeof m->effective_rom_path, cache);
    copy_str(m->patched_sha1, sizeof m->patched_sha1, patched_sha1);
    copy_str(m->settings.patched_rom_path, sizeof m->settings.patched_rom_path, m->rom_path);
    copy_str(m->settings.patch_identity, sizeof m->settings.patch_identity, patched_sha1);
    status(m, "Patch prepared and checksum-verified.");
    return true;
}

} // namespace

// Choosing a file also switches the patch on, and an empty path switches it off. The old status
// text goes too, as it spoke of the previous choice.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!m || !m->rom_patch_offered) return;
    copy_str(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    clear_prepared(m);
    m->rom_patch_status[0] = '\0';
}

// Works even when patches are not offered, unlike setting one, so leftover settings can still be
// emptied.
void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (!m) return;
    OstrelLauncherCSettings& s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.patched_rom_path[0] = s.patch_identity[0] = s.patch_identity_tail[0] = '\0';
    clear_prepared(m);
    m->rom_patch_status[0] = '\0';
}

void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!m) return;
    // Without a path the switch is forced off rather than flipped, so a patch cannot be enabled
    // with no file behind it.
    if (!m->settings.rom_patch_path[0]) {
        m->settings.rom_patch_enabled = 0;
        status(m, "Select a patch file first.");
        return;
    }
    m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
    clear_prepared(m);
}

// True means the launch may go on, which includes the case of no patch at all; effective_rom_path
// is then empty. The model's status text explains a false result, except for a null model.
bool launcher_model_prepare_rom_patch(LauncherModel* m) {
    if (!m) return false;
    OstrelLauncherCSettings& s = m->settings;
    // 1
    if (!m->rom_patch_offered || !s.rom_patch_enabled) {
        clear_prepared(m);
        copy_str(s.patched_rom_path, sizeof s.patched_rom_path, m->rom_path);
        s.patch_identity[0] = s.patch_identity_tail[0] = '\0';
        return true;
    }
    // 2
    if (!m->rom_loaded || m->rom_verdict != 1 || !m->rom_sha1_hex[0]) {
        status(m, "The source ROM must verify before applying a patch.");
        return false;
    }
    // 3
    if (!s.rom_patch_path[0] || !m->rom_patch_cache_dir || !*m->rom_patch_cache_dir) {
        status(m, "Patch file or cache directory is unavailable.");
        return false;
    }
    // 4
    uint8_t *rom = nullptr, *patch = nullptr;
    size_t rom_size = 0, patch_size = 0;
    // The patch is not read when the ROM fails, so its pointer stays null; freeing null below does
    // nothing.
    bool ok = lm_read_whole_file(m->rom_path, &rom, &rom_size) && lm_read_whole_file(s.rom_patch_path, &patch, &patch_size);
    if (!ok)
        status(m, "Could not read the source ROM or patch file.");
    else
        ok = prepare(m, rom, rom_size, patch, patch_size);
    std::free(rom);
    std::free(patch);
    return ok;
}
