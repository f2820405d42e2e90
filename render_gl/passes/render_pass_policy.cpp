// What a render pass may touch: guest stores by class, and VRAM writes by the pass rectangle
// with the journal that saves what lies outside it.
#include <cstdlib>
#include <cstring>

#include "render_gl/passes/render_transaction.h"

namespace {

constexpr uint32_t kScratchpadBase = 0x1F800000u;
constexpr uint32_t kIoBase = 0x1F801000u;
constexpr uint32_t kIoSize = 12u * 1024u;
constexpr uint32_t kGp0 = 0x1F801810u;
constexpr uint32_t kGp1 = 0x1F801814u;

bool inside(const int32_t outer[4], int32_t x, int32_t y, int32_t w, int32_t h) {
    return x >= outer[0] && y >= outer[1] && x + w <= outer[0] + outer[2] && y + h <= outer[1] + outer[3];
}

} // namespace

extern "C" {

// Returns -1 when the store may go through, else the class it is dropped under. GP1 lets only the
// word commands 0x04 (DMA direction) and 0x10 (GPU info) pass.
int render_pass_mmio_class(uint32_t p, uint32_t value, uint32_t width) {
    if (p == kGp1) return width == 4 && ((value >> 24) == 0x04u || (value >> 24) == 0x10u) ? -1 : PSX_RT_DROP_GPU;
    if (p == kGp0) return width == 4 ? -1 : PSX_RT_DROP_GPU;
    // I_STAT/I_MASK and DPCR/DICR; DMA channels 2 (GPU) and 6 (OTC).
    if (((p & 0x1F803FF8u) | 0x80u) == 0x1F8010F0u) return -1;
    if (((p & 0x1F803FF0u) | 0x40u) == 0x1F8010E0u) return -1;
    // Covers 0x1F801080 to 0x1F8010FF, which includes channels 2 and 6 and DPCR/DICR, so the tests
    // that let those through have to come first.
    if ((p & 0x1F803F80u) == 0x1F801080u) return PSX_RT_DROP_DMA;
    if ((p & 0x1F803C00u) == 0x1F801C00u) return PSX_RT_DROP_SPU;
    if ((p & 0x1F803FFCu) == 0x1F801800u) return PSX_RT_DROP_CD;
    if (p >= 0x1F801100u && p < 0x1F801130u) return PSX_RT_DROP_TIMER;
    return PSX_RT_DROP_OTHER;
}

// Carries out the store itself and returns -1, or returns a drop class with nothing written.
int render_pass_store_to(const RenderPassStoreContext* t, uint32_t a, uint32_t value, uint32_t width) {
    if (a >= 0xC0000000u || !t) return PSX_RT_DROP_OTHER;
    // With the cache isolated, stores do not reach memory, so this one counts as accepted and
    // changes nothing.
    if (t->isolated_cache) return -1;
    if (width > 4) width = 4;
    // RAM mirrors fold onto RAM; the 8 MiB region above stays apart.
    uint32_t p = (a & 0x1F800000u) == 0 ? a & ((t->ram_size - 1u) | 0x800000u) : a;
    // Strips the segment bits, so 0xBF801810 is tested as 0x1F801810. The mirror mask above works
    // only for a ram_size that is a power of two: with 2 MiB, 0x80200010 becomes 0x10.
    p &= 0x1FFFFFFFu;
    if (p < t->ram_size) {
        // Low byte first; a store that runs over the end of RAM is cut there and does not wrap.
        for (uint32_t i = 0; i < width && p + i < t->ram_size; ++i) t->ram[p + i] = static_cast<uint8_t>(value >> (8 * i));
        return -1;
    }
    if (p < kScratchpadBase) return PSX_RT_DROP_OTHER;
    if (p < kScratchpadBase + t->scratchpad_size) {
        const uint32_t off = p - kScratchpadBase;
        for (uint32_t i = 0; i < width && off + i < t->scratchpad_size; ++i)
            t->scratchpad[off + i] = static_cast<uint8_t>(value >> (8 * i));
        return -1;
    }
    if (p < kIoBase || p >= kIoBase + kIoSize) return PSX_RT_DROP_OTHER;
    const int cls = render_pass_mmio_class(p, value, width);
    if (cls >= 0) return cls;
    if (t->io_write) t->io_write(p, value, width);
    return -1;
}

// Clips write[] in place, so the caller gets back the clipped rectangle: x = -4, w = 10 becomes x
// = 0, w = 6. On PSX_RT_VRAM_JOURNAL it holds the area to save before anything is drawn there.
int render_pass_vram_policy(const RenderPassJournal* journal, const int32_t rect[4], int32_t vram_w, int32_t vram_h,
                            int journaling, int32_t write[4]) {
    int32_t& x = write[0];
    int32_t& y = write[1];
    int32_t& w = write[2];
    int32_t& h = write[3];
    if (w <= 0 || h <= 0) return PSX_RT_VRAM_ALLOW;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (w > vram_w - x) w = vram_w - x;
    if (h > vram_h - y) h = vram_h - y;
    if (w <= 0 || h <= 0) return PSX_RT_VRAM_ALLOW;
    if (inside(rect, x, y, w, h)) return PSX_RT_VRAM_ALLOW;
    if (!journaling || !journal) return PSX_RT_VRAM_REFUSE;
    // The write must lie inside one single entry; one covered only by two entries together is
    // journaled again.
    for (int32_t i = 0; i < journal->count; ++i) {
        const int32_t entry[4] = {journal->x[i], journal->y[i], journal->w[i], journal->h[i]};
        if (inside(entry, x, y, w, h)) return PSX_RT_VRAM_ALLOW;
    }
    if (journal->count >= PSX_RT_JOURNAL_ENTRIES) return PSX_RT_VRAM_REFUSE;
    if (journal->count == PSX_RT_JOURNAL_ENTRIES - 1) {
        // The last entry saves everything, so every later write lies inside it.
        x = 0;
        y = 0;
        w = vram_w;
        h = vram_h;
    }
    return PSX_RT_VRAM_JOURNAL;
}

// Copies the pixels as they are now, so it has to run before the write. The rectangle is not
// clipped here and must already lie inside VRAM, as render_pass_vram_policy leaves it. Returns the
// entry's index, or -1 with the count unchanged.
int render_pass_journal_add(RenderPassJournal* j, const uint16_t* vram, int32_t stride, int32_t x, int32_t y, int32_t w,
                            int32_t h) {
    if (!j || !vram || w <= 0 || h <= 0 || j->count < 0 || j->count >= PSX_RT_JOURNAL_ENTRIES) return -1;
    const int32_t i = j->count;
    const uint64_t need = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (j->capacity[i] < need) {
        void* grown = std::realloc(j->pixels[i], need * sizeof(uint16_t));
        // A failed realloc leaves the old block valid, and pixels and capacity still describe it.
        if (!grown) return -1;
        j->pixels[i] = static_cast<uint16_t*>(grown);
        j->capacity[i] = need;
    }
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(j->pixels[i] + static_cast<uint64_t>(row) * w, vram + static_cast<int64_t>(y + row) * stride + x,
                    static_cast<size_t>(w) * sizeof(uint16_t));
    j->x[i] = x;
    j->y[i] = y;
    j->w[i] = w;
    j->h[i] = h;
    j->count = i + 1;
    return i;
}

void render_pass_journal_rollback(RenderPassJournal* j, uint16_t* vram, int32_t stride) {
    if (!j) return;
    // Newest first: where entries overlap, a later one may have saved pixels the pass had already
    // changed, so the earliest copy must be written last.
    for (int32_t i = j->count - 1; vram && i >= 0; --i)
        for (int32_t row = 0; row < j->h[i]; ++row)
            std::memcpy(vram + static_cast<int64_t>(j->y[i] + row) * stride + j->x[i],
                        j->pixels[i] + static_cast<uint64_t>(row) * j->w[i], static_cast<size_t>(j->w[i]) * sizeof(uint16_t));
    // Only the count is dropped; the buffers stay for the next pass to reuse.
    j->count = 0;
}

void render_pass_journal_free(RenderPassJournal* j) {
    if (!j) return;
    // Goes through all entries, not just count, because a rollback leaves buffers behind with a
    // count of 0.
    for (int i = 0; i < PSX_RT_JOURNAL_ENTRIES; ++i) {
        std::free(j->pixels[i]);
        j->pixels[i] = nullptr;
        j->capacity[i] = 0;
    }
    j->count = 0;
}

} // extern "C"
