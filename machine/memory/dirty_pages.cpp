#include "machine/memory/dirty_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/memory/bus.h"
#include "machine/memory/memory_switches.h"
#include "machine/seams/codegen.h"
#include "machine/seams/devices.h"

namespace {
uint32_t s_dirty[PSX_PAGE_BITMAP_WORDS];
uint32_t s_text_diverged[PSX_PAGE_BITMAP_WORDS];
uint32_t s_text_foreign[PSX_PAGE_BITMAP_WORDS];
uint32_t s_foreign_pages = 0;
uint32_t s_diverged_pages = 0;
uint64_t s_native_refused = 0;
uint64_t s_exact_mismatches = 0;
PsxTextMismatch s_last_mismatch;

bool force_interp() { return psx::switches::kForceInterp.get(); }
bool shellwin_interp() { return psx::switches::kShellwinInterp.get(); }

inline int page_bit(const uint32_t* bm, uint32_t page) {
    return page < PSX_PAGE_BITMAP_WORDS * 32 ? (bm[page >> 5] >> (page & 31)) & 1 : 0;
}
inline void set_page_bit(uint32_t* bm, uint32_t page) {
    if (page < PSX_PAGE_BITMAP_WORDS * 32) bm[page >> 5] |= 1u << (page & 31);
}
inline void clear_page_bit(uint32_t* bm, uint32_t page) {
    if (page < PSX_PAGE_BITMAP_WORDS * 32) bm[page >> 5] &= ~(1u << (page & 31));
}

// Kernel bless: which compiled kernel bodies still match the ROM in RAM.
constexpr uint32_t kMaxBodies = 16384;
int s_bless_mode = -1; // -1 unresolved, 0 off, 1 on
const char* s_bless_off_reason = "";
bool s_bless_paranoid = false;
bool s_bless_source_diag = false;
uint32_t s_bless_start = 0, s_bless_len = 0, s_bless_rom_off = 0;
const uint32_t* s_patch_ranges = nullptr;
uint32_t s_patch_range_count = 0;
uint8_t s_body_state[kMaxBodies];
uint64_t s_bless_hits = 0, s_bless_compares = 0, s_bless_revocations = 0, s_ranges_skipped = 0;
uint64_t s_paranoid_recompares = 0, s_paranoid_bytes = 0, s_paranoid_findings = 0, s_paranoid_stale = 0;

int find_body(uint32_t key) {
    uint32_t lo = 0, hi = psx_bios_kernel_body_count;
    if (!psx_bios_kernel_bodies || hi > kMaxBodies) return -1;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const uint32_t k = psx_bios_kernel_bodies[mid].entry_key;
        if (k == key) return (int)mid;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

bool body_differs(const PsxBiosKernelBody& b) {
    const uint32_t start = b.start & 0x1FFFFFFFu, end = b.end & 0x1FFFFFFFu;
    if (start < s_bless_start || end > s_bless_start + s_bless_len || end > g_psx_ram_size) return true;
    return psx_kernel_patch_cmp(s_patch_ranges, s_patch_range_count, g_psx_ram, memory_get_bios_ptr(), s_bless_start,
                                s_bless_rom_off, start, end, &s_ranges_skipped) != 0;
}

void revoke_bodies_at(uint32_t p) {
    const uint32_t n = psx_bios_kernel_body_count;
    if (n == 0 || n > kMaxBodies || !psx_bios_kernel_bodies) return;
    for (uint32_t i = 0; i < n; ++i) {
        const PsxBiosKernelBody& b = psx_bios_kernel_bodies[i];
        if (s_body_state[i] && (b.start & 0x1FFFFFFFu) <= p && p < (b.end & 0x1FFFFFFFu)) {
            s_body_state[i] = 0;
            ++s_bless_revocations;
        }
    }
}

void resolve_bless() {
    s_bless_mode = psx::switches::kKernelBless.get() ? 1 : 0;
    if (psx_bios_kernel_body_count > kMaxBodies) {
        std::fprintf(stderr, "FATAL: kernel-bless table has %u rows; the runtime holds %u (PSX_KBLESS_MAX_ENTRIES)\n",
                     psx_bios_kernel_body_count, kMaxBodies);
        std::exit(1);
    }
    s_bless_start = psx_bios_image.kbless_ram_lo;
    s_bless_len = psx_bios_image.kbless_ram_hi - psx_bios_image.kbless_ram_lo;
    s_bless_rom_off = psx_bios_image.kbless_rom_off;
    s_patch_ranges = psx_bios_kernel_patch_ranges;
    s_patch_range_count = s_patch_ranges ? psx_bios_kernel_patch_range_count : 0;
    if (!psx::switches::kKernelPatchRanges.get()) s_patch_range_count = 0;
    s_bless_off_reason = s_bless_mode ? "" : "PSX_KERNEL_BLESS=0";
    if (s_bless_mode == 1 && source_gpu_runtime_active()) {
        if (psx::switches::kKernelBlessSourceDiag.get()) {
            s_bless_source_diag = true;
        } else {
            s_bless_mode = 0;
            s_bless_off_reason = "source mode";
        }
    }
    if (s_bless_len == 0) {
        s_bless_mode = 0;
        s_bless_off_reason = "image has no bless window";
        s_bless_paranoid = false;
    } else {
        if (s_bless_mode == 1) {
            s_bless_paranoid = psx::switches::kKernelBlessParanoid.get();
            if (s_bless_paranoid)
                std::fprintf(stderr,
                             "vavadadiz: kernel-bless paranoid mode ON (diagnostic: every kernel dispatch re-compares "
                             "its body)\n");
        }
        if ((uint64_t)s_bless_rom_off + s_bless_len > PSX_BIOS_SIZE) {
            std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n",
                         s_bless_rom_off, s_bless_len, PSX_BIOS_SIZE);
            std::exit(1);
        }
    }
    if (s_bless_mode == 1)
        std::printf("vavadadiz: kernel bless: on%s\n",
                    s_bless_source_diag ? " (source mode, PSX_KERNEL_BLESS_SOURCE_DIAG=1: diagnostic, not a qualified "
                                          "configuration)"
                                        : "");
    else
        std::printf("vavadadiz: kernel bless: off (%s)\n", s_bless_off_reason);
    std::fflush(stdout);
}
uint32_t s_text_modified[PSX_PAGE_BITMAP_WORDS];
uint32_t s_overlay_watch[PSX_PAGE_BITMAP_WORDS];
uint32_t s_overlay_gen[PSX_PAGE_BITMAP_WORDS * 32];
uint32_t s_text_lo = 0, s_text_hi = 0;
const uint8_t* s_text_image = nullptr;
} // namespace

extern "C" {

uint8_t g_dirty_ram_exec_pc_bitmap[0x800000 / 4 / 8];
uint8_t g_dirty_ram_exec_page_bitmap[0x800000 / 4096 / 8];

uint32_t g_dirty_ram_code_gen = 1;
uint32_t g_text_image_lo = 0x10000;
uint32_t g_overlay_region_floor = 0x98000;

uint32_t dirty_ram_get_bitmap_word(uint32_t i) { return i < PSX_PAGE_BITMAP_WORDS ? s_dirty[i] : 0; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) { return i < PSX_PAGE_BITMAP_WORDS ? s_text_modified[i] : 0; }

void dirty_ram_reset_for_boot(void) {
    std::memset(s_dirty, 0, sizeof s_dirty);
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    s_diverged_pages = 0;
    std::memset(s_overlay_watch, 0, sizeof s_overlay_watch);
    std::memset(s_overlay_gen, 0, sizeof s_overlay_gen);
    ++g_dirty_ram_code_gen;
}

int dirty_ram_is_dirty(uint32_t addr) {
    uint32_t p = addr & 0x1FFFFFFFu;
    if ((addr & 0x1F800000u) == 0) p &= g_psx_ram_mask;
    if (p >= g_psx_ram_size) return 0;
    if (force_interp() && p >= 0x10000u) return 1;
    if (shellwin_interp() && p >= 0x30000u && p < 0x5B000u) return 1;
    if (p >= g_overlay_region_floor) return 1;
    if (p >= 0x10000u && p < g_text_image_lo) return 1;
    return page_bit(s_dirty, p >> 12);
}

void dirty_ram_mark_executable_range(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page) s_dirty[page >> 5] |= 1u << (page & 31);
    ++g_dirty_ram_code_gen;
}

void dirty_ram_register_text_image(uint32_t base, const uint8_t* data, uint32_t size) {
    if (!data || size == 0 || base >= g_psx_ram_size) return;
    uint32_t room = g_psx_ram_size - base;
    s_text_lo = base;
    s_text_hi = base + (size < room ? size : room);
    s_text_image = data;
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_text_diverged, 0, sizeof s_text_diverged);
    std::memset(s_text_foreign, 0, sizeof s_text_foreign);
    s_foreign_pages = s_diverged_pages = 0;
    s_native_refused = s_exact_mismatches = 0;
    s_last_mismatch = {};
}

int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi) {
    if (!s_text_image) return 0;
    if (out_lo) *out_lo = s_text_lo;
    if (out_hi) *out_hi = s_text_hi;
    return 1;
}

uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i) { return i < PSX_PAGE_BITMAP_WORDS ? s_text_diverged[i] : 0; }
uint32_t dirty_ram_text_diverged_pages(void) { return s_diverged_pages; }
uint32_t dirty_ram_text_foreign_pages(void) { return s_foreign_pages; }
uint64_t dirty_ram_text_native_blocked(void) { return s_native_refused; }

void dirty_ram_text_exact_mismatch_stats(uint64_t* out_count, PsxTextMismatch* out_record) {
    if (out_count) *out_count = s_exact_mismatches;
    if (out_record) *out_record = s_last_mismatch;
}

int dirty_ram_text_native_ok(uint32_t addr) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (force_interp() && p >= 0x10000u) return 0;
    if (!s_text_image || p < s_text_lo || p >= s_text_hi) return !dirty_ram_is_dirty(addr);
    const uint32_t page = p >> 12;
    if ((s_foreign_pages && page_bit(s_text_foreign, page)) || page_bit(s_text_diverged, page)) {
        ++s_native_refused;
        return 0;
    }
    if (page_bit(s_text_modified, page) || page_bit(s_dirty, page)) {
        uint32_t n = s_text_hi - p < 256 ? s_text_hi - p : 256;
        if (std::memcmp(g_psx_ram + p, s_text_image + (p - s_text_lo), n) != 0) {
            set_page_bit(s_text_diverged, page);
            ++s_diverged_pages;
            ++s_native_refused;
            return 0;
        }
    }
    return 1;
}

int dirty_ram_text_native_ok_ranges_from(const PsxGuestRange* ranges, uint32_t n) {
    if (n == 0 || !ranges || !s_text_image || force_interp()) return 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t p = ranges[r].address & 0x1FFFFFFFu, len = ranges[r].length;
        if (len == 0 || p < s_text_lo || p >= s_text_hi || (uint64_t)p + len > s_text_hi) {
            ++s_native_refused;
            return 0;
        }
        bool check = false;
        for (uint32_t page = p >> 12; page <= (p + len - 1) >> 12; ++page) {
            if (s_foreign_pages && page_bit(s_text_foreign, page)) {
                ++s_native_refused;
                return 0;
            }
            check |= page_bit(s_text_modified, page) || page_bit(s_dirty, page);
        }
        if (!check) continue;
        const uint8_t* ram = g_psx_ram + p;
        const uint8_t* img = s_text_image + (p - s_text_lo);
        for (uint32_t i = 0; i < len; ++i) {
            if (ram[i] != img[i]) {
                ++s_exact_mismatches;
                s_last_mismatch = {p, len, p + i, ram[i], img[i]};
                ++s_native_refused;
                return 0;
            }
        }
    }
    return 1;
}

int dirty_ram_text_native_ok_ranges(const PsxGuestRange* ranges, uint32_t n) {
    return dirty_ram_text_native_ok_ranges_from(ranges, n);
}

int dirty_ram_text_bless(uint32_t addr, const uint8_t* src, uint32_t len) {
    if (!s_text_image || !src) return 0;
    uint64_t a = addr & 0x1FFFFFFFu, e = a + len;
    uint64_t lo = a < s_text_lo ? s_text_lo : a, hi = e > s_text_hi ? s_text_hi : e;
    if (lo >= hi) return 0;
    uint8_t* image = const_cast<uint8_t*>(s_text_image);
    const uint8_t* from = src + (lo - a);
    if (std::memcmp(image + (lo - s_text_lo), from, hi - lo) == 0) return 0;
    std::memcpy(image + (lo - s_text_lo), from, hi - lo);
    for (uint32_t page = (uint32_t)(lo >> 12); page <= (uint32_t)((hi - 1) >> 12); ++page) {
        if (page_bit(s_text_diverged, page)) {
            clear_page_bit(s_text_diverged, page);
            if (s_diverged_pages) --s_diverged_pages;
        }
    }
    return 1;
}

uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size >> 12) + 31) >> 5; }

void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t n) {
    std::memset(s_dirty, 0, sizeof s_dirty);
    const uint32_t count = dirty_ram_get_bitmap_word_count();
    if (words)
        for (uint32_t i = 0; i < n && i < count; ++i) s_dirty[i] = words[i];
    ++g_dirty_ram_code_gen;
}

void dirty_ram_clear_image_baseline(void) {
    if (g_overlay_region_floor <= 0x10000u) return;
    uint32_t from = g_text_image_lo > 0x10000u ? g_text_image_lo : 0x10000u;
    uint32_t to = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    for (uint32_t page = from >> 12; (page << 12) < to; ++page) clear_page_bit(s_dirty, page);
    ++g_dirty_ram_code_gen;
}

int dirty_ram_text_image_registered(void) { return s_text_image != nullptr; }

void dirty_ram_note_bus_store(uint32_t p, uint32_t width, uint32_t value) {
    if (p < 0x10000 && p < g_psx_ram_size) {
        uint32_t bit = 1u << ((p >> 12) & 31);
        if (!(s_dirty[0] & bit)) {
            s_dirty[0] |= bit;
            ++g_dirty_ram_code_gen;
        }
        if (s_bless_mode == 1 && p - s_bless_start < s_bless_len) revoke_bodies_at(p);
    }
    if (s_text_image && p >= s_text_lo && p + width <= s_text_hi &&
        std::memcmp(s_text_image + (p - s_text_lo), &value, width) != 0) {
        uint32_t page = p >> 12;
        s_text_modified[page >> 5] |= 1u << (page & 31);
    }
}

void overlay_watch_note_write(uint32_t p, uint32_t width) {
    uint32_t page = p >> 12;
    if (p < g_psx_ram_size) {
        // Code the interpreter ran on this page changed: its per-PC decisions are redone.
        uint8_t& executed = g_dirty_ram_exec_page_bitmap[page >> 3];
        if (executed & (1u << (page & 7))) {
            std::memset(g_dirty_ram_exec_pc_bitmap + page * 128, 0, 128);
            executed &= (uint8_t) ~(1u << (page & 7));
        }
    }
    if (page < PSX_PAGE_BITMAP_WORDS * 32 && (s_overlay_watch[page >> 5] & (1u << (page & 31)))) {
        ++s_overlay_gen[page];
        // The loader must see the write while a native function over this page may be running.
        overlay_loader_note_code_write();
        overlay_loader_active_write_check(p, width);
    }
}

void overlay_watch_set_range(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page)
        s_overlay_watch[page >> 5] |= 1u << (page & 31);
}

uint32_t overlay_watch_pagegen_sum(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return 0;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    uint32_t sum = 0;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page) sum += s_overlay_gen[page];
    return sum;
}

uint32_t overlay_watch_page_gen(uint32_t page) { return page < PSX_PAGE_BITMAP_WORDS * 32 ? s_overlay_gen[page] : 0; }

void psx_kernel_bless_reset_for_boot(void) {
    s_bless_mode = -1;
    s_bless_off_reason = "";
    s_bless_start = s_bless_len = s_bless_rom_off = 0;
    s_patch_ranges = nullptr;
    s_patch_range_count = 0;
    s_bless_paranoid = s_bless_source_diag = false;
    std::memset(s_body_state, 0, sizeof s_body_state);
}

int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t n, const uint8_t* ram, const uint8_t* rom,
                         uint32_t window_start, uint32_t rom_offset, uint32_t start, uint32_t end,
                         uint64_t* skipped_counter) {
    if (end <= start) return 0;
    auto differs = [&](uint32_t a, uint32_t b) {
        return a < b && std::memcmp(ram + a, rom + rom_offset + (a - window_start), b - a) != 0;
    };
    uint32_t c = start;
    for (uint32_t i = 0; ranges && i < n; ++i) {
        const uint32_t rs = ranges[2 * i], re = ranges[2 * i + 1];
        if (re <= c) continue;
        if (rs >= end) break;
        if (differs(c, rs)) return 1;
        c = re < end ? re : end;
        if (skipped_counter) ++*skipped_counter;
    }
    return differs(c, end) ? 1 : 0;
}

int psx_kernel_bless_dispatchable(uint32_t key) {
    if (s_bless_mode < 0) resolve_bless();
    if (s_bless_mode != 1) return 0;
    if (key - s_bless_start >= s_bless_len) return 0;
    const int i = find_body(key);
    if (i < 0) return 0;
    const PsxBiosKernelBody& b = psx_bios_kernel_bodies[i];
    if (s_bless_paranoid && s_body_state[i] != 0) {
        ++s_paranoid_recompares;
        s_paranoid_bytes += b.end - b.start;
        const bool differs = body_differs(b);
        if (s_body_state[i] == 1 && differs) {
            if (s_paranoid_findings < 16)
                std::fprintf(stderr,
                             "KBLESS PARANOID: key %08X body [%08X,%08X) is marked clean but differs from the ROM\n",
                             key, b.start, b.end);
            ++s_paranoid_findings;
            s_body_state[i] = 2;
            return 0;
        }
        if (s_body_state[i] == 2 && !differs) ++s_paranoid_stale;
    }
    if (s_body_state[i] == 2) return 0;
    if (s_body_state[i] == 1) {
        ++s_bless_hits;
        return 1;
    }
    ++s_bless_compares;
    if (body_differs(b)) {
        s_body_state[i] = 2;
        return 0;
    }
    s_body_state[i] = 1;
    ++s_bless_hits;
    return 1;
}

int psx_kernel_bless_state(void) { return s_bless_mode; }
const char* psx_kernel_bless_off_reason(void) { return s_bless_off_reason; }

int psx_kernel_bless_table_fits(uint32_t* out_count, uint32_t* out_capacity) {
    if (out_count) *out_count = psx_bios_kernel_body_count;
    if (out_capacity) *out_capacity = kMaxBodies;
    return psx_bios_kernel_body_count <= kMaxBodies;
}

void psx_kernel_bless_stats(uint64_t out[8]) {
    const uint32_t n = psx_bios_kernel_body_count < kMaxBodies ? psx_bios_kernel_body_count : kMaxBodies;
    uint64_t blessed = 0, refused = 0;
    for (uint32_t i = 0; i < n; ++i) {
        blessed += s_body_state[i] == 1;
        refused += s_body_state[i] == 2;
    }
    out[0] = psx_bios_kernel_body_count;
    out[1] = blessed;
    out[2] = refused;
    out[3] = s_bless_hits;
    out[4] = s_bless_compares;
    out[5] = s_bless_revocations;
    out[6] = s_patch_range_count;
    out[7] = s_ranges_skipped;
}

void psx_kernel_bless_paranoid_stats(uint64_t out[5]) {
    out[0] = s_bless_paranoid;
    out[1] = s_paranoid_recompares;
    out[2] = s_paranoid_bytes;
    out[3] = s_paranoid_findings;
    out[4] = s_paranoid_stale;
}

void psx_kernel_bless_resync_after_restore(void) { std::memset(s_body_state, 0, sizeof s_body_state); }

int psx_kernel_patch_range_ends_at(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (uint32_t i = 0; s_patch_ranges && i < s_patch_range_count; ++i)
        if (s_patch_ranges[2 * i + 1] == p) return 1;
    return 0;
}

void psx_kernel_bless_note_range(uint32_t p, uint32_t len) {
    if (p <= 15 && len > 0) {
        const uint32_t n = 16 - p < len ? 16 - p : len;
        std::memcpy(g_psx_low_ram_shadow + p, g_psx_ram + p, n);
    }
    if (len == 0 || s_bless_mode != 1) return;
    const uint64_t end = (uint64_t)p + len;
    if (end <= s_bless_start || p >= (uint64_t)s_bless_start + s_bless_len) return;
    for (auto& st : s_body_state)
        if (st) {
            st = 0;
            ++s_bless_revocations;
        }
}

} // extern "C"
