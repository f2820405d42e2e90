// A slot's three files: the state ("pst"), its thumbnail ("thumb") and the HD texture
// residency ("hdres"); their names per BIOS, disc and mod content, which disc's file a
// slot shows, and reading and writing them. Every write goes through a temporary name
// and a rename, so a failed write never costs the player the state it would replace.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/file_replace.h"
#include "gpu/display_pixels.h"
#include "gpu/display_state.h"
#include "hdassets/hd_textures.h"
#include "machine/seams/netplay.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_slot_state.h"
#include "savestate/slots/savestate_slots.h"

namespace psx::savestate {

namespace {

namespace fs = std::filesystem;

// The limits are checked before memory is taken, so an oversized file is not read at all: 16 << 20
// allows a state of up to 16777216 bytes.
constexpr size_t kSlotReadMax = 16u << 20;
constexpr size_t kResidencyMax = 64u << 20;
constexpr size_t kHeaderPeek = 256;

bool valid_slot(int slot) { return slot >= 0 && slot <= PSX_SAVESTATE_QUICK_SLOT; }

// Seconds of the file's modification time; false when it is missing or empty.
bool file_mtime(const char* path, time_t* out) {
    // An empty file counts as missing, so a slot is not shown as used when nothing could be loaded
    // from it; directories fail the regular-file test. The time is written only on success.
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    if (out) *out = st.st_mtime;
    return true;
}

// The file, when it holds min..max bytes.
bool read_file(const char* path, size_t min, size_t max, std::vector<uint8_t>& out) {
    // The size is measured and held against min and max before the vector grows. A short read
    // gives false although out has already been resized, so callers must not use its contents
    // then.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size >= 0 && static_cast<size_t>(size) >= min && static_cast<size_t>(size) <= max &&
            std::fseek(f, 0, SEEK_SET) == 0) {
            out.resize(static_cast<size_t>(size));
            ok = std::fread(out.data(), 1, out.size(), f) == out.size();
        }
    }
    std::fclose(f);
    return ok;
}

// Replaces the file whole; on failure the stale file is removed, as it no longer belongs
// to the slot's state.
// On failure errno says why (a full disk: ENOSPC).
bool publish_companion(const char* path, std::string_view bytes) {
    // errno is set last because removing the stale file may change it, and poll_save prints the
    // value as the reason for a missing thumbnail.
    VAVAdadizV4::ReplaceFailure failure;
    if (VAVAdadizV4::replace_file_atomically(path, bytes, 0644, &failure)) return true;
    std::error_code ec;
    fs::remove(path, ec);
    errno = failure.error_number;
    return false;
}

// A failure is ignored here, as opening the temporary file right after reports it. With an empty
// dir the names are relative to the working directory and there is nothing to create.
void create_state_dir() {
    const SlotModule& m = slot_module();
    if (m.dir.empty()) return;
    std::error_code ec;
    fs::create_directories(m.dir, ec);
}

} // namespace

// Slot 3 of disc 2 with entry token 0x1234ABCD, dir saves and no content token gives
// saves/state_1234ABCD_disc2_slot03.pst; a disc of 0 leaves out the disc part. States already on
// disk are found only while this pattern stays the same.
bool slot_file_name(int slot, int disc, const char* ext, char* buffer, size_t size) {
    const SlotModule& m = slot_module();
    if (!m.configured || !m.content_valid || !valid_slot(slot) || !ext || !buffer || size == 0) return false;
    char disc_token[16] = "";
    if (disc > 0) std::snprintf(disc_token, sizeof disc_token, "_disc%d", disc);
    const char* sep = m.dir.empty() ? "" : "/";
    int n;
    if (slot == PSX_SAVESTATE_QUICK_SLOT)
        n = std::snprintf(buffer, size, "%s%sstate_%08X%s%s_quick.%s", m.dir.c_str(), sep, m.entry_token, disc_token,
                          m.content_token.c_str(), ext);
    else
        n = std::snprintf(buffer, size, "%s%sstate_%08X%s%s_slot%02d.%s", m.dir.c_str(), sep, m.entry_token,
                          disc_token, m.content_token.c_str(), slot, ext);
    // snprintf returns the length it wanted to write, so n equal to size already means a cut name.
    // The buffer then holds text that must not be used as a path.
    return n >= 0 && static_cast<size_t>(n) < size;
}

bool file_has_bytes(const char* path) { return file_mtime(path, nullptr); }

// Picks the disc whose file a slot shows and loads. When no file is found it falls back to the
// disc in use, so callers still get a name and find the file missing in the usual way.
int load_disc_of(int slot) {
    const int d = savestate_slot_disc(slot);
    return d > 0 ? d : slot_module().disc_scope;
}

} // namespace psx::savestate

using psx::savestate::slot_file_name;
using psx::savestate::slot_module;

extern "C" {

int savestate_slot_file_name(int slot, int disc, const char* ext, char* buffer, size_t size) {
    return slot_file_name(slot, disc, ext, buffer, size) ? 1 : 0;
}

int savestate_slot_path(int slot, char* buffer, size_t size) {
    return slot_file_name(slot, slot_module().disc_scope, "pst", buffer, size) ? 1 : 0;
}

int savestate_slot_disc(int slot) {
    const psx::savestate::SlotModule& m = slot_module();
    if (m.disc_scope <= 0) return 0;
    char path[1024];
    if (!slot_file_name(slot, m.disc_scope, "pst", path, sizeof path)) return 0;
    // The current disc's file wins even when another disc's is newer. During netplay the other
    // discs are not considered.
    if (psx::savestate::file_has_bytes(path)) return m.disc_scope;
    if (psx_netplay_active()) return 0;
    int best = 0;
    time_t newest = 0;
    // If the current disc 1 has no file, disc 2 was saved at time 100 and disc 3 at 200, the loop
    // ends with 3. The test for best == 0 lets the first file in whatever its time, and on equal
    // times the earlier roster entry stays.
    for (int disc : m.roster) {
        time_t t = 0;
        if (disc == m.disc_scope || !slot_file_name(slot, disc, "pst", path, sizeof path) ||
            !psx::savestate::file_mtime(path, &t))
            continue;
        if (best == 0 || t > newest) {
            best = disc;
            newest = t;
        }
    }
    return best;
}

int savestate_slot_exists(int slot) { return savestate_slot_mtime(slot, nullptr); }

int savestate_slot_mtime(int slot, time_t* out) {
    if (out) *out = 0;
    char path[1024];
    if (!slot_file_name(slot, psx::savestate::load_disc_of(slot), "pst", path, sizeof path)) return 0;
    return psx::savestate::file_mtime(path, out) ? 1 : 0;
}

// Scales by picking one source pixel for each thumbnail pixel. As x stays below tw, x * w / tw
// stays below w: a picture 320 wide is read at columns 0 to 319. A width of 0 is taken as 320 and
// a height of 0 as 240; a disabled display gives opaque black.
void savestate_render_thumb(uint32_t* pixels) {
    if (!pixels) return;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int tw = PSX_SAVESTATE_THUMB_W, th = PSX_SAVESTATE_THUMB_H;
    if (info.disabled) {
        for (int i = 0; i < tw * th; ++i) pixels[i] = 0xFF000000u;
        return;
    }
    const uint64_t w = info.width ? info.width : 320, h = info.height ? info.height : 240;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            pixels[y * tw + x] = 0xFF000000u | gpu_display_pixel_argb(&info, static_cast<int>(x * w / tw),
                                                                      static_cast<int>(h * y / th));
}

int savestate_capture_thumb(int slot) {
    char path[1024];
    if (!slot_file_name(slot, slot_module().disc_scope, "thumb", path, sizeof path)) return 0;
    // Three header words, then the pixels row by row, 4 bytes each in the machine's own byte
    // order. savestate_read_thumb expects this layout, so the two must change together.
    std::vector<uint32_t> file(3 + PSX_SAVESTATE_THUMB_W * PSX_SAVESTATE_THUMB_H);
    file[0] = PSX_SAVESTATE_THUMB_MAGIC;
    file[1] = PSX_SAVESTATE_THUMB_W;
    file[2] = PSX_SAVESTATE_THUMB_H;
    savestate_render_thumb(file.data() + 3);
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size() * 4);
    return psx::savestate::publish_companion(path, bytes) ? 1 : 0;
}

// The caller's size must match the stored one, as nothing is rescaled. A file cut short returns 0
// but may already have filled part of pixels.
int savestate_read_thumb(int slot, uint32_t* pixels, int w, int h) {
    if (!pixels || w != PSX_SAVESTATE_THUMB_W || h != PSX_SAVESTATE_THUMB_H) return 0;
    char path[1024];
    if (!slot_file_name(slot, psx::savestate::load_disc_of(slot), "thumb", path, sizeof path)) return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    uint32_t header[3] = {};
    const size_t count = static_cast<size_t>(w) * h;
    const bool ok = std::fread(header, 4, 3, f) == 3 && header[0] == PSX_SAVESTATE_THUMB_MAGIC &&
                    header[1] == PSX_SAVESTATE_THUMB_W && header[2] == PSX_SAVESTATE_THUMB_H &&
                    std::fread(pixels, 4, count, f) == count;
    std::fclose(f);
    return ok ? 1 : 0;
}

// On success the caller owns the buffer and releases it with std::free; on failure the outputs
// that were given are null and 0. It reads the current disc's file only, without the search in
// savestate_slot_disc.
int savestate_read_slot(int slot, uint8_t** out_data, size_t* out_size) {
    if (out_data) *out_data = nullptr;
    if (out_size) *out_size = 0;
    char path[1024];
    std::vector<uint8_t> bytes;
    if (!out_data || !out_size || !savestate_slot_path(slot, path, sizeof path) ||
        !psx::savestate::read_file(path, 1, psx::savestate::kSlotReadMax, bytes))
        return 0;
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!copy) return 0;
    std::memcpy(copy, bytes.data(), bytes.size());
    *out_data = copy;
    *out_size = bytes.size();
    return 1;
}

int savestate_write_slot(int slot, const uint8_t* data, size_t size) {
    const psx::savestate::SlotModule& m = slot_module();
    char path[1024];
    if (!data || size == 0 || !savestate_slot_path(slot, path, sizeof path)) {
        std::printf("savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                    m.dir.c_str(), m.configured ? 1 : 0);
        return 0;
    }
    // Comes after the name and data checks, so a refused write creates no folder.
    psx::savestate::create_state_dir();
    // The player's previous state stays whole until the new one is complete.
    const std::string temporary = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        std::printf("savestate: write_slot fopen('%s') failed: %s\n", temporary.c_str(), std::strerror(errno));
        return 0;
    }
    const size_t wrote = std::fwrite(data, 1, size, f);
    // A short write, as on a full disk, drops the temporary file and leaves the old state in
    // place.
    if (wrote != size) {
        std::printf("savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", temporary.c_str(), wrote, size,
                    std::strerror(errno));
        std::fclose(f);
        std::remove(temporary.c_str());
        return 0;
    }
    if (std::fflush(f) != 0 || std::fclose(f) != 0) {
        std::printf("savestate: write_slot flush/close('%s') failed: %s\n", temporary.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        return 0;
    }
    VAVAdadizV4::ReplaceFailure failure;
    // The slot's own name is touched only here, once the new bytes are written and the file is
    // closed.
    if (!VAVAdadizV4::publish_temporary_file(temporary, path, &failure)) {
        std::printf("savestate: write_slot rename('%s') failed: %s\n", path, std::strerror(failure.error_number));
        return 0;
    }
    return 1;
}

// The message is a fixed word in the two early cases; otherwise boot_state_check_buffer is given
// the buffer to fill. The whole file is read for this, so it costs more than
// savestate_slot_exists.
int savestate_slot_compatible(int slot, char* message, size_t size) {
    if (message && size) message[0] = '\0';
    const psx::savestate::SlotModule& m = slot_module();
    if (!m.configured) {
        if (message && size) std::snprintf(message, size, "%s", "not_configured");
        return 0;
    }
    uint8_t* data = nullptr;
    size_t bytes = 0;
    if (!savestate_read_slot(slot, &data, &bytes)) {
        if (message && size) std::snprintf(message, size, "%s", "missing");
        return 0;
    }
    const int ok = boot_state_check_buffer(data, bytes, m.bios_checksum, m.entry_token, message, size);
    std::free(data);
    return ok;
}

int savestate_write_hd_residency(int slot) {
    char path[1024];
    if (!slot_file_name(slot, slot_module().disc_scope, "hdres", path, sizeof path)) return 0;
    void* blob = nullptr;
    size_t size = 0;
    if (!gpu_hd_textures_residency_save(&blob, &size) || !blob || size == 0) {
        std::free(blob);
        std::error_code ec;
        std::filesystem::remove(path, ec); // an older pack's residency would mislead the load
        return 0;
    }
    const bool ok = psx::savestate::publish_companion(path, std::string_view(static_cast<const char*>(blob), size));
    std::free(blob);
    return ok ? 1 : 0;
}

void savestate_read_hd_residency(int slot) {
    char path[1024];
    if (!slot_file_name(slot, slot_module().disc_scope, "hdres", path, sizeof path)) return;
    std::vector<uint8_t> blob;
    // A slot without a residency file is normal and passes silently. One that exists but is
    // refused only prints a line, because the state itself has already been applied.
    if (!psx::savestate::file_has_bytes(path)) return;
    if (!psx::savestate::read_file(path, 1, psx::savestate::kResidencyMax, blob) ||
        !gpu_hd_textures_residency_load(blob.data(), blob.size()))
        std::printf("savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements "
                    "resume on new uploads\n",
                    slot);
}

// Reads at most the first 256 bytes, so load_slot_file can refuse an unsuitable state before a
// disc is changed. For a shorter file the count actually read is passed on, which keeps the check
// away from unset bytes of head.
int state_file_header_ok(const char* path) {
    if (!path) return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    uint8_t head[psx::savestate::kHeaderPeek];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const psx::savestate::SlotModule& m = slot_module();
    char message[256];
    if (boot_state_check_buffer(head, got, m.bios_checksum, m.entry_token, message, sizeof message)) return 1;
    std::printf("savestate: state header refused (%s): %s\n", message, path);
    return 0;
}

} // extern "C"
