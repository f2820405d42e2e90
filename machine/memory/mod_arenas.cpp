/*
 * Keeps the two arenas in host arrays and sends render-pass stores to them or on to the render
 * seam. Allocation moves a length forward; address checks, snapshots and the hash cover just the
 * prefix below it. In a render pass, rp_mod_journal saves a page before a store or snapshot load
 * first changes it, and render_pass_mod_arenas_rollback puts it back. A snapshot loads only at the
 * lengths it was taken with.
 */
#include "machine/memory/mod_arenas.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "machine/clock/lockstep.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/icache.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/render.h"

namespace psx {
alignas(4096) uint8_t mod_memory[PSX_MOD_ARENA_SIZE];
alignas(4096) uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_ARENA_SIZE];
uint32_t mod_len = 0;
uint32_t gpu_dma_len = 0;
} // namespace psx

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kModPages = PSX_MOD_ARENA_SIZE / kPage;                        // 256
// One bitmap serves both arenas: bits 0-255 are the mod pages, bits 256-2303 the GPU-DMA pages.
constexpr uint32_t kJournalBits = kModPages + PSX_MOD_GPU_DMA_ARENA_SIZE / kPage; // 2304
constexpr uint32_t kSectionVersion = 1;
constexpr uint32_t kSectionCheck = 0x00800000u;

// One page as it was before its first change; bit is kept so rollback can clear the page's mark in
// journal_bits.
struct JournalRecord {
    uint8_t* page;
    uint32_t bit;
    uint8_t bytes[kPage];
};

// The arenas' sessions and the render-pass journal.
struct ArenaState {
    uint8_t journal_bits[kJournalBits / 8] = {};
    JournalRecord* records = nullptr;
    size_t record_cap = 0;
    size_t record_count = 0;
};
ArenaState s_arenas;

// Rounds length up to align, a power of two up to 4096 (0 counts as 1), and takes len bytes there.
// With length 5, align 16 and len 8, pos is 16 and length becomes 24. Failure returns UINT32_MAX
// and leaves length alone.
uint32_t alloc_in(uint32_t& length, uint32_t capacity, uint8_t* arena, uint32_t len, uint32_t align) {
    if (len == 0 || align > 4096) return UINT32_MAX;
    if (align <= 1) align = 1;
    if (align & (align - 1)) return UINT32_MAX;
    uint64_t pos = ((uint64_t)length + align - 1) & ~(uint64_t)(align - 1);
    if (pos > capacity || capacity - pos < len) return UINT32_MAX;
    std::memset(arena + pos, 0, len);
    length = (uint32_t)(pos + len);
    return (uint32_t)pos;
}

// The size test comes first so that the 16 header bytes can be read. Empty arenas match no buffer,
// because their snapshot size is 0.
bool section_matches(const uint8_t* buf, size_t size) {
    if (!buf || size <= 15 || size != psx_mod_memory_snapshot_bytes()) return false;
    return psx::le::get32(buf) == kSectionVersion && psx::le::get32(buf + 4) == kSectionCheck &&
           psx::le::get32(buf + 8) == psx::mod_len && psx::le::get32(buf + 12) == psx::gpu_dma_len;
}

} // namespace

extern "C" {

uint64_t g_render_pass_mod_pages = 0;
uint64_t g_render_pass_dropped_writes[6] = {};

// Offset 0x40 comes back as 0x9F000040, which is physical 0x1F000040; 0 means failure.
uint32_t psx_mod_memory_alloc(uint32_t len, uint32_t align) {
    uint32_t pos = alloc_in(psx::mod_len, PSX_MOD_ARENA_SIZE, psx::mod_memory, len, align);
    return pos == UINT32_MAX ? 0 : (0x9F000000u | pos);
}

uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t len, uint32_t align) {
    uint32_t pos = alloc_in(psx::gpu_dma_len, PSX_MOD_GPU_DMA_ARENA_SIZE, psx::mod_gpu_dma_memory, len, align);
    return pos == UINT32_MAX ? 0 : (0x80800000u + pos);
}

// Looks at the low 24 bits only. With gpu_dma_len 0x100, 0x8000FC resolves to the last allocated
// word, while 0x800100 lies past the prefix and folds back into RAM.
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t addr) {
    if ((addr & 0x800000u) && psx::gpu_dma_len <= PSX_MOD_GPU_DMA_ARENA_SIZE &&
        (addr & 0xFFFFFCu) - 0x800000u + 4 <= psx::gpu_dma_len)
        return addr & 0xFFFFFCu;
    return addr & g_psx_ram_mask & 0x7FFFFCu;
}

// Stricter than the resolver above: bits 24-28 must be clear too, so an address such as 0x1F800000
// is not taken for the arena.
uint32_t psx_gpu_packet_key(uint32_t addr) {
    if ((addr & 0x1F800000u) == 0x00800000u && psx::gpu_dma_len <= PSX_MOD_GPU_DMA_ARENA_SIZE &&
        (addr & 0xFFFFFCu) - 0x800000u + 4 <= psx::gpu_dma_len)
        return addr & 0xFFFFFCu;
    return addr & g_psx_ram_mask & 0x7FFFFCu;
}

int psx_mod_gpu_dma_memory_contains(uint32_t addr, uint32_t len) {
    if (len == 0 || (addr & 0x1F800000u) != 0x00800000u || psx::gpu_dma_len > PSX_MOD_GPU_DMA_ARENA_SIZE) return 0;
    uint64_t off = (addr & 0xFFFFFFu) - 0x800000u;
    return off + len <= psx::gpu_dma_len ? 1 : 0;
}

int psx_mod_memory_begin_session(int flag) { return flag ? psx_mod_memory_reset_session() : 1; }

int psx_mod_memory_reset_session(void) {
    if (g_psx_render_pass_active) return 0;
    // Emptying the journal before the wipe keeps a later rollback from copying old bytes over the
    // zeroed arenas.
    render_pass_mod_arenas_rollback();
    std::memset(s_arenas.journal_bits, 0, sizeof s_arenas.journal_bits);
    std::memset(psx::mod_memory, 0, sizeof psx::mod_memory);
    std::memset(psx::mod_gpu_dma_memory, 0, sizeof psx::mod_gpu_dma_memory);
    psx::mod_len = 0;
    psx::gpu_dma_len = 0;
    g_render_pass_mod_pages = 0;
    return 1;
}

uint32_t psx_mod_memory_layout_cookie(void) {
    if (psx::mod_len == 0 && psx::gpu_dma_len == 0) return 0;
    return psx::gpu_dma_len ^ 0x4D4F4402u ^ (psx::mod_len * 16777619u);
}

size_t psx_mod_memory_snapshot_bytes(void) {
    if (psx::mod_len == 0 && psx::gpu_dma_len == 0) return 0;
    return 16 + (size_t)psx::mod_len + psx::gpu_dma_len;
}

void psx_mod_memory_snapshot_write(uint8_t* buf) {
    if (!buf || psx_mod_memory_snapshot_bytes() == 0) return;
    psx::le::put32(buf, kSectionVersion);
    psx::le::put32(buf + 4, kSectionCheck);
    psx::le::put32(buf + 8, psx::mod_len);
    psx::le::put32(buf + 12, psx::gpu_dma_len);
    std::memcpy(buf + 16, psx::mod_memory, psx::mod_len);
    std::memcpy(buf + 16 + psx::mod_len, psx::mod_gpu_dma_memory, psx::gpu_dma_len);
}

int psx_mod_memory_snapshot_validate(const uint8_t* buf, size_t size) { return section_matches(buf, size); }

int psx_mod_memory_snapshot_read(const uint8_t* buf, size_t size) {
    if (!section_matches(buf, size)) return 0;
    // Both prefixes are journalled before either copy, so a failed journal returns 0 with the
    // arena bytes unchanged, and a rollback can still undo the load.
    if (g_psx_render_pass_active) {
        if (psx::mod_len && !rp_mod_journal(psx::mod_memory, 0, 0, psx::mod_len)) return 0;
        if (psx::gpu_dma_len && !rp_mod_journal(psx::mod_gpu_dma_memory, kModPages, 0, psx::gpu_dma_len)) return 0;
    }
    std::memcpy(psx::mod_memory, buf + 16, psx::mod_len);
    std::memcpy(psx::mod_gpu_dma_memory, buf + 16 + psx::mod_len, psx::gpu_dma_len);
    return 1;
}

// Saves the pages that [offset, offset + len) touches: offset 4094 with len 4 saves pages 0 and 1.
// Returns 0 when a page is out of range or memory runs out; pages saved by then stay journalled.
int rp_mod_journal(uint8_t* arena, uint32_t bit_base, uint32_t offset, uint32_t len) {
    if (len == 0) return 1;
    uint32_t first = offset / kPage, last = (offset + len - 1) / kPage;
    for (uint32_t page = first; page <= last; ++page) {
        uint32_t bit = bit_base + page;
        if (bit >= kJournalBits) return 0;
        // A marked page already has its earliest bytes saved; saving it again would record changed
        // data.
        if (s_arenas.journal_bits[bit >> 3] & (1u << (bit & 7))) continue;
        if (s_arenas.record_count == s_arenas.record_cap) {
            size_t cap = s_arenas.record_cap ? s_arenas.record_cap * 2 : 64;
            auto* grown = static_cast<JournalRecord*>(std::realloc(s_arenas.records, cap * sizeof(JournalRecord)));
            if (!grown) return 0;
            s_arenas.records = grown;
            s_arenas.record_cap = cap;
        }
        JournalRecord& r = s_arenas.records[s_arenas.record_count++];
        r.page = arena + (size_t)page * kPage;
        r.bit = bit;
        std::memcpy(r.bytes, r.page, kPage);
        s_arenas.journal_bits[bit >> 3] |= (uint8_t)(1u << (bit & 7));
        ++g_render_pass_mod_pages;
    }
    return 1;
}

void render_pass_mod_arenas_rollback(void) {
    for (size_t i = s_arenas.record_count; i-- > 0;) {
        JournalRecord& r = s_arenas.records[i];
        std::memcpy(r.page, r.bytes, kPage);
        s_arenas.journal_bits[r.bit >> 3] &= (uint8_t) ~(1u << (r.bit & 7));
    }
    s_arenas.record_count = 0;
}

// Chains FNV-1a steps (xor, then multiply) through both prefixes. The lengths are not mixed in, so
// compare hashes taken at the same layout.
uint64_t render_pass_mod_arenas_hash(void) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint32_t i = 0; i < psx::mod_len; ++i) h = (h ^ psx::mod_memory[i]) * 0x100000001B3ull;
    for (uint32_t i = 0; i < psx::gpu_dma_len; ++i) h = (h ^ psx::mod_gpu_dma_memory[i]) * 0x100000001B3ull;
    return h;
}

// Returns 1 once an arena took the store, 0 when its page could not be journalled, and otherwise
// the seam's own result.
int render_pass_store(uint32_t addr, uint32_t value, uint32_t width) {
    if (addr < 0xC0000000u) {
        uint32_t p = addr & 0x1FFFFFFFu;
        // With 2 MB of RAM, p 0x300000 fails the second test and goes on to the seam; from
        // 0x800000 up an arena may take the store.
        if (p >= g_psx_ram_size && (g_psx_ram_size | p) > 0x7FFFFFu) {
            uint8_t* arena = nullptr;
            uint32_t off = 0, bit_base = 0;
            if ((addr & 0x1F800000u) == 0x00800000u && psx::gpu_dma_len <= PSX_MOD_GPU_DMA_ARENA_SIZE &&
                (uint64_t)(addr & 0xFFFFFFu) - 0x800000u + width <= psx::gpu_dma_len) {
                arena = psx::mod_gpu_dma_memory;
                off = (addr & 0xFFFFFFu) - 0x800000u;
                bit_base = kModPages;
            } else if (p >= 0x1F000000u && (uint64_t)p - 0x1F000000u + width <= psx::mod_len) {
                arena = psx::mod_memory;
                off = p - 0x1F000000u;
            }
            if (arena) {
                if (!rp_mod_journal(arena, bit_base, off, width)) return 0;
                std::memcpy(arena + off, &value, width);
                return 1;
            }
        }
    }
    RenderPassStoreContext ctx{g_psx_ram, g_psx_ram_size,        g_psx_scratchpad, PSX_SCRATCHPAD_SIZE,
                               0,         render_pass_mmio_write};
    if (g_psx_sr_ptr && (*g_psx_sr_ptr & 0x10000u) && g_dma_exec_depth == 0) {
        ctx.isolated_cache = g_host_store_depth == 0 ? 1 : 0;
        if (ctx.isolated_cache) {
            if (g_ls_mode == 1) ls_shadow_record_unreplayable();
            psx_icache_isc_store(g_psx_cache_control, addr, value);
            // The byte loop wraps within 1 KB: a word at offset 0x3FE fills 0x3FE, 0x3FF, 0 and 1.
            if ((g_psx_cache_control & 0x81u) == 0x80u)
                for (uint32_t i = 0; i < width; ++i)
                    g_psx_scratchpad[(addr + i) & 0x3FFu] = (uint8_t)(value >> (8 * i));
        }
    }
    int result = psx::machine_render_seams.render_pass_store_to(&ctx, addr, value, width);
    // Results outside 0-5 have no slot in the array; arena stores returned earlier and are not
    // counted.
    if (result >= 0 && result < 6) ++g_render_pass_dropped_writes[result];
    return result;
}

} // extern "C"
