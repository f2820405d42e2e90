/*
 * Moves the VRAM section between the GPU and a container. While dirty tracking is on, raw captures
 * go through a retained copy, s_mirror, into which just the changed rows are copied before the
 * whole of it goes to the sink. Other saves read VRAM back through the renderer and leave the
 * mirror alone. Loading a state refills the mirror or marks it stale. The mirror is shared by
 * these paths without a lock, so they must not run at the same time.
 */
#include "savestate/container/vram_mirror.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "gpu/display_pixels.h"
#include "gpu/renderer.h"
#include "gpu/vram_dirty.h"
#include "savestate/container/boot_state_format.h"
#include "savestate/container/boot_state_sink.h"

namespace psx::boot_state {

namespace {

constexpr uint32_t kPixels = kVramBytes / 2;

struct Mirror {
    std::unique_ptr<uint16_t[]> pixels;
    // True while the mirror is right except for the rows marked dirty since the last clear; a
    // partial update depends on it.
    bool valid = false;
    // This count and `incremental` only report on the last write; they do not steer the copying.
    uint32_t dirty_rows = kVramRows;
    bool incremental = false;
};
Mirror s_mirror;

uint16_t* mirror_pixels() {
    if (!s_mirror.pixels) s_mirror.pixels.reset(new (std::nothrow) uint16_t[kPixels]);
    return s_mirror.pixels.get();
}

void read_back(uint16_t* out) { gr_vram_transfer_out(0, 0, 1024, 512, out); }

// Brings the mirror up to the GPU's VRAM: dirty rows only when it can.
bool refresh_mirror() {
    uint16_t* m = mirror_pixels();
    if (!m) return false;
    const uint16_t* vram = gpu_get_vram();
    if (!vram) {
        read_back(m);
        s_mirror.valid = true;
        s_mirror.dirty_rows = kVramRows;
        s_mirror.incremental = false;
        return true;
    }
    const uint32_t rows = (uint32_t)gpu_vram_dirty_row_count();
    // With 3 dirty rows this copies 3 x 2048 bytes. A mirror that is not valid needs the full copy
    // however few rows are marked.
    if (rows < kVramRows && s_mirror.valid) {
        const uint64_t* mask = gpu_vram_dirty_mask();
        for (uint32_t r = 0; r < kVramRows; ++r)
            if ((mask[r / 64] >> (r % 64)) & 1u) std::memcpy(m + r * 1024, vram + r * 1024, kVramRowBytes);
        s_mirror.dirty_rows = rows;
        s_mirror.incremental = true;
    } else {
        std::memcpy(m, vram, kVramBytes);
        s_mirror.valid = true;
        s_mirror.dirty_rows = kVramRows;
        s_mirror.incremental = false;
    }
    if (gpu_vram_dirty_verify_enabled()) {
        std::unique_ptr<uint16_t[]> check(new (std::nothrow) uint16_t[kPixels]);
        if (!check) return false;
        read_back(check.get());
        if (std::memcmp(check.get(), m, kVramBytes) != 0) {
            std::printf("vavadadiz: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d \u2014 forcing full mirror\n",
                        s_mirror.dirty_rows, s_mirror.incremental ? 1 : 0);
            std::memcpy(m, check.get(), kVramBytes);
            s_mirror.incremental = false;
            s_mirror.dirty_rows = kVramRows;
        }
    }
    return true;
}

void note_full_copy() {
    s_mirror.dirty_rows = kVramRows;
    s_mirror.incremental = false;
}

} // namespace

bool write_vram_section(BootStateSink* sink) {
    if (sink->raw && gpu_vram_dirty_tracking()) {
        const bool ok = refresh_mirror();
        // Clearing is right after a failure too: either there is no mirror, which cannot be valid,
        // or only the verify buffer was lacking and the mirror is already current.
        gpu_vram_dirty_clear();
        if (!ok) return false;
        uint8_t* payload = bs_raw_payload(sink, kVram, kVramBytes);
        if (!payload) return false;
        std::memcpy(payload, s_mirror.pixels.get(), kVramBytes);
        return true;
    }
    note_full_copy();
    if (sink->raw) {
        uint8_t* payload = bs_raw_payload(sink, kVram, kVramBytes);
        if (!payload) return false;
        // Sections are packed without padding, so the payload may start at an odd address, where
        // 16-bit access is not allowed.
        if (((uintptr_t)payload & 1u) == 0) {
            read_back(reinterpret_cast<uint16_t*>(payload));
            return true;
        }
        std::unique_ptr<uint16_t[]> tmp(new (std::nothrow) uint16_t[kPixels]);
        if (!tmp) return false;
        read_back(tmp.get());
        std::memcpy(payload, tmp.get(), kVramBytes);
        return true;
    }
    std::unique_ptr<uint16_t[]> tmp(new (std::nothrow) uint16_t[kPixels]);
    if (!tmp) return false;
    read_back(tmp.get());
    return write_section(sink, kVram, reinterpret_cast<const uint8_t*>(tmp.get()), kVramBytes);
}

void apply_vram_section(const uint8_t* payload) {
    std::unique_ptr<uint16_t[]> aligned;
    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(payload);
    if ((uintptr_t)payload & 1u) {
        aligned.reset(new (std::nothrow) uint16_t[kPixels]);
        // Falls back on the mirror's own buffer when memory is short; the copy below is then
        // skipped, as source and target are the same.
        uint16_t* dst = aligned ? aligned.get() : mirror_pixels();
        if (!dst) return; // checked before anything was applied; the allocator failing now is all that remains
        std::memcpy(dst, payload, kVramBytes);
        pixels = dst;
    }
    gr_vram_transfer_in(0, 0, 1024, 512, pixels);
    uint16_t* m = gpu_vram_dirty_tracking() ? mirror_pixels() : nullptr;
    if (m) {
        if (m != pixels) std::memcpy(m, pixels, kVramBytes);
        s_mirror.valid = true;
        // Follows the transfer, so that marks the upload itself may set are cleared as well.
        gpu_vram_dirty_clear();
    } else {
        s_mirror.valid = false;
    }
}

} // namespace psx::boot_state

extern "C" {

uint32_t boot_state_last_vram_dirty_rows(void) { return psx::boot_state::s_mirror.dirty_rows; }
int boot_state_last_vram_incremental(void) { return psx::boot_state::s_mirror.incremental ? 1 : 0; }
void boot_state_vram_mirror_reset(void) {
    // The buffer is kept; only its contents are disowned, so the next tracked capture copies
    // everything.
    psx::boot_state::s_mirror.valid = false;
    psx::boot_state::s_mirror.dirty_rows = psx::boot_state::kVramRows;
    psx::boot_state::s_mirror.incremental = false;
}

} // extern "C"
