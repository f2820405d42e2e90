/*
 * Decides whether compiled code for a guest RAM address may run or whether the bytes under it have
 * changed. Stores and host copies leave cheap marks in page, line and word bitmaps or step a page
 * generation, and the queries compare bytes only where a mark gives a reason to. Game text is
 * checked against a registered image and kernel bodies against the ROM, each with verdicts that
 * last until something clears them. All of it shares s_pages and the exported g_dirty_ram_*
 * arrays, so a change to a watched range or to the text image has to rebuild the store-watch
 * words. After RAM is replaced wholesale no store was seen, so the marks are recomputed from the
 * bytes.
 */
#include "machine/memory/dirty_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/memory/bus.h"
#include "machine/memory/memory_switches.h"
#include "machine/seams/codegen.h"
#include "machine/seams/devices.h"
#include "machine/seams/savestate.h"

namespace {

// Kernel bodies the bless tracks at most.
constexpr uint32_t kMaxBodies = 16384;

// The page bookkeeping, the text image and the kernel bless.
struct DirtyPagesState {
    // Page bitmaps keep 4 KiB page n in bit n & 31 of word n >> 5: page 0x79 is bit 25 of word 3.
    // A bit here makes dirty_ram_is_dirty return 1, but inside the text image it only prompts a
    // byte compare.
    uint32_t dirty[PSX_PAGE_BITMAP_WORDS] = {};
    // Pages where dirty_ram_text_native_ok found a difference. The verdict covers the whole page
    // and stays until a resync, a boot reset, a new image or dirty_ram_text_bless drops it.
    uint32_t text_diverged[PSX_PAGE_BITMAP_WORDS] = {};
    // Pages the source image check reported. They are refused even when RAM equals the registered
    // image, and a resync or boot reset leaves them set.
    uint32_t text_foreign[PSX_PAGE_BITMAP_WORDS] = {};
    // Count of bits the source check reported; zero lets the native checks skip the text_foreign
    // lookup.
    uint32_t foreign_pages = 0;
    uint32_t diverged_pages = 0;
    uint64_t native_refused = 0;
    uint64_t exact_mismatches = 0;
    PsxTextMismatch last_mismatch = {};
    int bless_mode = -1; // -1 unresolved, 0 off, 1 on
    const char* bless_off_reason = "";
    bool bless_paranoid = false;
    bool bless_source_diag = false;
    uint32_t bless_start = 0;
    uint32_t bless_len = 0;
    uint32_t bless_rom_off = 0;
    const uint32_t* patch_ranges = nullptr;
    uint32_t patch_range_count = 0;
    // Parallel to psx_bios_kernel_bodies by index: 0 not compared yet, 1 equal to the ROM, 2
    // different. Both verdicts hold until a revocation puts the entry back to 0.
    uint8_t body_state[kMaxBodies] = {};
    uint64_t bless_hits = 0;
    uint64_t bless_compares = 0;
    uint64_t bless_revocations = 0;
    uint64_t ranges_skipped = 0;
    uint64_t paranoid_recompares = 0;
    uint64_t paranoid_bytes = 0;
    uint64_t paranoid_findings = 0;
    // Bodies held at 2 that matched the ROM again when paranoid mode compared them.
    uint64_t paranoid_stale = 0;
    // A hint that a page may differ from the image, not a verdict. Storing the original value back
    // does not clear it; the native checks then compare and find the bytes equal.
    uint32_t text_modified[PSX_PAGE_BITMAP_WORDS] = {};
    uint32_t overlay_watch[PSX_PAGE_BITMAP_WORDS] = {};
    uint32_t overlay_watch_lines[PSX_PAGE_BITMAP_WORDS * 32] = {}; // a word per page, a bit per line
    // Stepped when a page's watched code may have changed. The value only grows, so a holder can
    // detect a change by comparing an old number with the current one.
    uint32_t overlay_gen[PSX_PAGE_BITMAP_WORDS * 32] = {};
    // The text image covers RAM offsets [text_lo, text_hi), cut to the RAM size at registration.
    uint32_t text_lo = 0;
    uint32_t text_hi = 0;
    // Borrowed, not copied: the caller's buffer must outlive its registration, and
    // dirty_ram_text_bless writes into it.
    const uint8_t* text_image = nullptr;
};
DirtyPagesState s_pages;

bool force_interp() { return psx::switches::kForceInterp.get(); }
bool shellwin_interp() { return psx::switches::kShellwinInterp.get(); }

// A page beyond the bitmap reads as clear, and the two setters below ignore it.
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
int find_body(uint32_t key) {
    // Binary search, so the table must be sorted by ascending entry_key. A table over kMaxBodies
    // finds nothing, because the index returned is also used in body_state.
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

// The mask strips the segment bits, so 0x80000500 and 0xA0000500 both become 0x500. A body that
// leaves the bless window or RAM counts as different, as the window is what maps a RAM offset to
// its ROM offset.
bool body_differs(const PsxBiosKernelBody& b) {
    const uint32_t start = b.start & 0x1FFFFFFFu, end = b.end & 0x1FFFFFFFu;
    if (start < s_pages.bless_start || end > s_pages.bless_start + s_pages.bless_len || end > g_psx_ram_size)
        return true;
    return psx_kernel_patch_cmp(s_pages.patch_ranges, s_pages.patch_range_count, g_psx_ram, memory_get_bios_ptr(),
                                s_pages.bless_start, s_pages.bless_rom_off, start, end, &s_pages.ranges_skipped) != 0;
}

// Scans the whole table without stopping at the first hit, since more than one body may contain p.
// Refused bodies are reset as well, which gives them a new compare once their bytes have changed.
void revoke_bodies_at(uint32_t p) {
    const uint32_t n = psx_bios_kernel_body_count;
    if (n == 0 || n > kMaxBodies || !psx_bios_kernel_bodies) return;
    for (uint32_t i = 0; i < n; ++i) {
        const PsxBiosKernelBody& b = psx_bios_kernel_bodies[i];
        if (s_pages.body_state[i] && (b.start & 0x1FFFFFFFu) <= p && p < (b.end & 0x1FFFFFFFu)) {
            s_pages.body_state[i] = 0;
            ++s_pages.bless_revocations;
        }
    }
}

// Runs from the first psx_kernel_bless_dispatchable call after a reset and settles bless_mode at 0
// or 1. A table or window that cannot fit ends the process instead of running with wrong bounds.
void resolve_bless() {
    s_pages.bless_mode = psx::switches::kKernelBless.get() ? 1 : 0;
    if (psx_bios_kernel_body_count > kMaxBodies) {
        std::fprintf(stderr, "FATAL: kernel-bless table has %u rows; the runtime holds %u (PSX_KBLESS_MAX_ENTRIES)\n",
                     psx_bios_kernel_body_count, kMaxBodies);
        std::exit(1);
    }
    s_pages.bless_start = psx_bios_image.kbless_ram_lo;
    s_pages.bless_len = psx_bios_image.kbless_ram_hi - psx_bios_image.kbless_ram_lo;
    s_pages.bless_rom_off = psx_bios_image.kbless_rom_off;
    s_pages.patch_ranges = psx_bios_kernel_patch_ranges;
    // A missing table and a switched-off patch feature both end as a count of 0, which makes the
    // compare cover every byte of a body.
    s_pages.patch_range_count = s_pages.patch_ranges ? psx_bios_kernel_patch_range_count : 0;
    if (!psx::switches::kKernelPatchRanges.get()) s_pages.patch_range_count = 0;
    s_pages.bless_off_reason = s_pages.bless_mode ? "" : "PSX_KERNEL_BLESS=0";
    // Source mode turns the bless off unless the diagnostic switch keeps it on; the reason is
    // stored for the log line and for psx_kernel_bless_off_reason.
    if (s_pages.bless_mode == 1 && psx::source_gpu_runtime_on()) {
        if (psx::switches::kKernelBlessSourceDiag.get()) {
            s_pages.bless_source_diag = true;
        } else {
            s_pages.bless_mode = 0;
            s_pages.bless_off_reason = "source mode";
        }
    }
    // Without a window there is nothing to compare against, so this overrides the switch and
    // replaces any reason set above.
    if (s_pages.bless_len == 0) {
        s_pages.bless_mode = 0;
        s_pages.bless_off_reason = "image has no bless window";
        s_pages.bless_paranoid = false;
    } else {
        if (s_pages.bless_mode == 1) {
            s_pages.bless_paranoid = psx::switches::kKernelBlessParanoid.get();
            if (s_pages.bless_paranoid)
                std::fprintf(stderr,
                             "vavadadiz: kernel-bless paranoid mode ON (diagnostic: every kernel dispatch re-compares "
                             "its body)\n");
        }
        // Added in 64 bits so that a large offset plus length cannot wrap and pass the test.
        if ((uint64_t)s_pages.bless_rom_off + s_pages.bless_len > PSX_BIOS_SIZE) {
            std::fprintf(stderr, "FATAL: psx_bios_image kbless window [0x%X,+0x%X) exceeds the %u-byte ROM\n",
                         s_pages.bless_rom_off, s_pages.bless_len, PSX_BIOS_SIZE);
            std::exit(1);
        }
    }
    if (s_pages.bless_mode == 1)
        std::printf("vavadadiz: kernel bless: on%s\n",
                    s_pages.bless_source_diag
                        ? " (source mode, PSX_KERNEL_BLESS_SOURCE_DIAG=1: diagnostic, not a qualified "
                          "configuration)"
                        : "");
    else
        std::printf("vavadadiz: kernel bless: off (%s)\n", s_pages.bless_off_reason);
    std::fflush(stdout);
}
// Steps every page, so a sum taken earlier over any range no longer matches: a three-page range
// rises by 3.
void advance_all_page_generations() {
    for (uint32_t& g : s_pages.overlay_gen) ++g;
}

// Interpreted-code decisions for a page whose bytes changed are redone. A store beside
// interpreted code lands here every time: the 128 bytes go in plain vector stores, as the
// string-store instruction a memset of them becomes costs more than the rest of the store.
[[gnu::noinline]] void clear_executed_page(uint32_t page) {
    // One bit per 4-byte instruction word makes 4096 / 4 / 8 = 128 bytes a page, so the marks of
    // page 0x10 start at byte 0x800.
    uint8_t* const marks = g_dirty_ram_exec_pc_bitmap + page * 128;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i* const v = reinterpret_cast<__m128i*>(marks);
    _mm_storeu_si128(v + 0, zero), _mm_storeu_si128(v + 1, zero), _mm_storeu_si128(v + 2, zero);
    _mm_storeu_si128(v + 3, zero), _mm_storeu_si128(v + 4, zero), _mm_storeu_si128(v + 5, zero);
    _mm_storeu_si128(v + 6, zero), _mm_storeu_si128(v + 7, zero);
#else
    std::memset(marks, 0, 128);
#endif
    // The page bit goes together with its marks: while it is clear, forget_executed_page skips the
    // 128-byte wipe on later stores.
    g_dirty_ram_exec_page_bitmap[page >> 3] &= (uint8_t) ~(1u << (page & 7));
}
inline void forget_executed_page(uint32_t page) {
    if (g_dirty_ram_exec_page_bitmap[page >> 3] & (1u << (page & 7))) clear_executed_page(page);
}

// Pages [first, last] of a RAM range clipped as for marking; false when the range is empty.
bool range_pages(uint32_t start, uint32_t len, uint32_t* first, uint32_t* last) {
    // The end is computed in 64 bits and cut to the RAM size, and the last page comes from end -
    // 1. Start 0x80010FFC with length 8 ends at 0x11004 and gives pages 0x10 to 0x11, while an end
    // exactly on a page boundary does not pull in the next page.
    const uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return false;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    *first = p >> 12;
    *last = (uint32_t)((end - 1) >> 12);
    return true;
}

// Rebuilds the modified marks from the bytes themselves, for when RAM changed without passing the
// store hooks. Diverged verdicts are dropped rather than recomputed; the next native check finds
// them again if they still hold.
void resync_text_guard() {
    std::memset(s_pages.text_modified, 0, sizeof s_pages.text_modified);
    std::memset(s_pages.text_diverged, 0, sizeof s_pages.text_diverged);
    s_pages.diverged_pages = 0;
    if (!s_pages.text_image) return;
    for (uint32_t page = s_pages.text_lo >> 12; (page << 12) < s_pages.text_hi; ++page) {
        // The image may begin or end inside a page, so only the part it covers is compared; bytes
        // beside it have no counterpart.
        const uint32_t lo = std::max(page << 12, s_pages.text_lo);
        const uint32_t hi = std::min((page + 1) << 12, s_pages.text_hi);
        if (std::memcmp(g_psx_ram + lo, s_pages.text_image + (lo - s_pages.text_lo), hi - lo) != 0)
            set_page_bit(s_pages.text_modified, page);
    }
}
// Compiled stores to lines nobody watched did not mark the text image: where a library's range
// now covers such lines, the pages under it are compared as a resync would.
void note_text_pages_of_new_lines(uint32_t lo, uint32_t hi) {
    if (!s_pages.text_image) return;
    lo = std::max(lo, s_pages.text_lo);
    hi = std::min(hi, s_pages.text_hi);
    // lo < hi fails when the range and the image do not meet, so nothing is compared then. The
    // text part of each page is compared whole, not just the new lines, because the mark speaks
    // for the page.
    for (uint32_t page = lo >> 12; lo < hi && (page << 12) < hi; ++page) {
        const uint32_t a = std::max(page << 12, s_pages.text_lo);
        const uint32_t b = std::min((page + 1) << 12, s_pages.text_hi);
        if (std::memcmp(g_psx_ram + a, s_pages.text_image + (a - s_pages.text_lo), b - a) != 0)
            set_page_bit(s_pages.text_modified, page);
    }
}
// The rare parts of a store's bookkeeping stay out of line so the common test stays short.
[[gnu::noinline]] void note_kernel_area_store(uint32_t p) {
    // Callers pass p below 0x10000, so its page is 0 to 15 and lies in word 0. The code generation
    // moves only when the bit goes from clear to set, which keeps repeated kernel stores from
    // stepping it.
    uint32_t bit = 1u << ((p >> 12) & 31);
    if (!(s_pages.dirty[0] & bit)) {
        s_pages.dirty[0] |= bit;
        ++g_dirty_ram_code_gen;
    }
    // The unsigned subtraction tests both ends at once: a p below bless_start wraps to a huge
    // value and fails. Before the bless is resolved no body has a verdict, so there is nothing to
    // revoke.
    if (s_pages.bless_mode == 1 && p - s_pages.bless_start < s_pages.bless_len) revoke_bodies_at(p);
}
// Compares the value being stored, not RAM, so it gives the same answer before and after the write
// lands. Rewriting a byte with what the image holds leaves the page unmarked.
[[gnu::noinline]] void note_text_store(uint32_t p, uint32_t width, uint32_t value) {
    if (std::memcmp(s_pages.text_image + (p - s_pages.text_lo), &value, width) != 0) {
        uint32_t page = p >> 12;
        s_pages.text_modified[page >> 5] |= 1u << (page & 31);
    }
}
[[gnu::noinline]] void note_watched_page_store(uint32_t p, uint32_t width) {
    // The generation moves before the loader is called, so whatever reads it during those calls
    // already sees the page as changed.
    ++s_pages.overlay_gen[p >> 12];
    // The loader must see the write while a native function over this page may be running.
    psx::machine_codegen_seams.overlay_loader_note_code_write();
    psx::machine_codegen_seams.overlay_loader_active_write_check(p, width);
}
// Pages whose stores always take the bus: the kernel area (its dirty bits, blessings and
// the low-RAM shadow) and the page of the watched store word.
constexpr uint32_t kAlwaysWatchedWord0 = 0x0000FFFFu;
constexpr uint32_t kAlwaysWatchedWord3 = 1u << (0x79u & 31); // page 0x79
// Starts from zero because several owners share these words: clearing one library must not drop a
// page that the text image or the fixed set still needs. The plain watch words are the whole-page
// words plus the libraries' pages, for which the line words give the finer answer.
void rebuild_store_watch() {
    uint32_t* const whole = g_dirty_ram_store_watch_whole;
    for (uint32_t w = 0; w < PSX_PAGE_BITMAP_WORDS; ++w) whole[w] = 0;
    whole[0] = kAlwaysWatchedWord0;
    whole[3] = kAlwaysWatchedWord3;
    // The second test also keeps text_hi - 1 from wrapping when the image is empty.
    if (s_pages.text_image && s_pages.text_hi > s_pages.text_lo)
        for (uint32_t page = s_pages.text_lo >> 12;
             page <= (s_pages.text_hi - 1) >> 12 && page < PSX_PAGE_BITMAP_WORDS * 32; ++page)
            whole[page >> 5] |= 1u << (page & 31);
    for (uint32_t w = 0; w < PSX_PAGE_BITMAP_WORDS; ++w) g_dirty_ram_store_watch[w] = whole[w] | s_pages.overlay_watch[w];
}
// The line words of pages [first, last]: the always-watched pages whole, else the libraries' lines.
void refresh_store_lines(uint32_t first, uint32_t last) {
    for (uint32_t page = first; page <= last && page < PSX_PAGE_BITMAP_WORDS * 32; ++page) {
        const uint32_t w = page >> 5, bit = 1u << (page & 31);
        const bool always = (w == 0 && (kAlwaysWatchedWord0 & bit)) || (w == 3 && (kAlwaysWatchedWord3 & bit));
        // A page's word has 32 bits for its 128-byte lines, so all ones means that every line of
        // the page is watched.
        g_dirty_ram_store_watch_lines[page] = always ? ~0u : s_pages.overlay_watch_lines[page];
    }
}
// Fills the line words during static initialisation, as the array's own initialiser is all zeros
// and would leave the always-watched pages without lines. The bool only carries the call.
[[maybe_unused]] const bool s_store_lines_ready = (refresh_store_lines(0, PSX_PAGE_BITMAP_WORDS * 32 - 1), true);
// The two tests are independent, so a store in an image that reaches into the kernel area gets
// both kinds of mark. Above 0x10000 a plain store sets no dirty bit; those come from
// dirty_ram_mark_executable_range and its kin.
inline void note_bus_store(uint32_t p, uint32_t width, uint32_t value) {
    if (p < 0x10000 && p < g_psx_ram_size) note_kernel_area_store(p);
    if (s_pages.text_image && p >= s_pages.text_lo && p + width <= s_pages.text_hi) note_text_store(p, width, value);
}
// Whether [p, p + width) touches a word some range covers (p within the watched pages).
inline bool touches_range_words(uint32_t p, uint32_t width) {
    // An unaligned store may touch two words: p 0x1002 with width 4 covers words 0x400 and 0x401.
    // Width 0 is treated as one byte, which keeps the last word from falling before the first.
    const uint32_t last = (p + (width ? width : 1) - 1) >> 2;
    for (uint32_t w = p >> 2; w <= last && (w >> 5) < PSX_PAGE_BITMAP_WORDS * 32 * 32; ++w)
        if (g_dirty_ram_code_words[w >> 5] & (1u << (w & 31))) return true;
    return false;
}
// Executed marks are dropped for a store to any RAM page, watched or not. The generation and the
// loader are reached only if the page is watched and the store touches a word inside a registered
// range, so data that sits beside library code does not disturb it.
inline void note_watch_write(uint32_t p, uint32_t width) {
    uint32_t page = p >> 12;
    if (p < g_psx_ram_size) forget_executed_page(page);
    if (page < PSX_PAGE_BITMAP_WORDS * 32 && (s_pages.overlay_watch[page >> 5] & (1u << (page & 31))) &&
        touches_range_words(p, width))
        note_watched_page_store(p, width);
}
} // namespace

extern "C" {

uint8_t g_dirty_ram_exec_pc_bitmap[0x800000 / 4 / 8];
uint8_t g_dirty_ram_exec_page_bitmap[0x800000 / 4096 / 8];
// The same values rebuild_store_watch gives with no image and no library, so the fixed pages are
// watched before the first rebuild.
uint32_t g_dirty_ram_store_watch[PSX_PAGE_BITMAP_WORDS] = {kAlwaysWatchedWord0, 0, 0, kAlwaysWatchedWord3};
uint32_t g_dirty_ram_store_watch_lines[0x800000 / 4096] = {};
uint32_t g_dirty_ram_store_watch_whole[PSX_PAGE_BITMAP_WORDS] = {kAlwaysWatchedWord0, 0, 0, kAlwaysWatchedWord3};
// One bit per 4-byte word; each element spans 128 bytes, so a page owns 32 elements starting at
// page * 32.
uint32_t g_dirty_ram_code_words[0x800000 / PSX_STORE_LINE_BYTES] = {};

// Stepped by the functions here that change the dirty bits.
uint32_t g_dirty_ram_code_gen = 1;
// Pages from 0x10000 up to this offset count as dirty whatever the bitmap says.
uint32_t g_text_image_lo = 0x10000;
// Everything from this offset up counts as dirty, whatever the bitmap says.
uint32_t g_overlay_region_floor = 0x98000;

uint32_t dirty_ram_get_bitmap_word(uint32_t i) { return i < PSX_PAGE_BITMAP_WORDS ? s_pages.dirty[i] : 0; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) {
    return i < PSX_PAGE_BITMAP_WORDS ? s_pages.text_modified[i] : 0;
}

// Clears the marks of the last run but keeps the registered image, the foreign pages and the
// watched ranges.
void dirty_ram_reset_for_boot(void) {
    std::memset(s_pages.dirty, 0, sizeof s_pages.dirty);
    std::memset(s_pages.text_modified, 0, sizeof s_pages.text_modified);
    std::memset(s_pages.text_diverged, 0, sizeof s_pages.text_diverged);
    s_pages.diverged_pages = 0;
    // The watch marks pages of libraries that stay mapped, and generations only move
    // forward: back at zero, a candidate validated before the reset would pass the
    // generation fast path over whatever RAM holds next.
    advance_all_page_generations();
    ++g_dirty_ram_code_gen;
    psx::machine_codegen_seams.overlay_loader_note_code_write();
}

int dirty_ram_is_dirty(uint32_t addr) {
    uint32_t p = addr & 0x1FFFFFFFu;
    // Mirrors are folded only for addresses below 8 MiB within their segment: with a 2 MiB mask
    // 0x80200010 becomes 0x10. Folding a scratchpad address such as 0x1F800000 would turn it into
    // RAM offset 0, so it is left alone and fails the size test.
    if ((addr & 0x1F800000u) == 0) p &= g_psx_ram_mask;
    if (p >= g_psx_ram_size) return 0;
    // Forced interpretation spares the kernel area below 0x10000, which is still judged by its
    // page bits.
    if (force_interp() && p >= 0x10000u) return 1;
    if (shellwin_interp() && p >= 0x30000u && p < 0x5B000u) return 1;
    if (p >= g_overlay_region_floor) return 1;
    if (p >= 0x10000u && p < g_text_image_lo) return 1;
    return page_bit(s_pages.dirty, p >> 12);
}

// Only adds bits, clipped to RAM, and steps the code generation even if all of them were set
// already.
void dirty_ram_mark_executable_range(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page)
        s_pages.dirty[page >> 5] |= 1u << (page & 31);
    ++g_dirty_ram_code_gen;
}

// Takes a RAM offset, not a segment address: 0x80010000 fails the size test and is ignored. The
// marks start clear without a look at RAM; later stores, host-block notes or a resync set them.
// The rebuild comes last because it reads the new bounds, and it also drops the pages of an
// earlier image.
void dirty_ram_register_text_image(uint32_t base, const uint8_t* data, uint32_t size) {
    if (!data || size == 0 || base >= g_psx_ram_size) return;
    uint32_t room = g_psx_ram_size - base;
    s_pages.text_lo = base;
    s_pages.text_hi = base + (size < room ? size : room);
    s_pages.text_image = data;
    std::memset(s_pages.text_modified, 0, sizeof s_pages.text_modified);
    std::memset(s_pages.text_diverged, 0, sizeof s_pages.text_diverged);
    std::memset(s_pages.text_foreign, 0, sizeof s_pages.text_foreign);
    s_pages.foreign_pages = s_pages.diverged_pages = 0;
    s_pages.native_refused = s_pages.exact_mismatches = 0;
    s_pages.last_mismatch = {};
    rebuild_store_watch();
}

int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi) {
    if (!s_pages.text_image) return 0;
    if (out_lo) *out_lo = s_pages.text_lo;
    if (out_hi) *out_hi = s_pages.text_hi;
    return 1;
}

uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i) {
    return i < PSX_PAGE_BITMAP_WORDS ? s_pages.text_diverged[i] : 0;
}
uint32_t dirty_ram_text_diverged_pages(void) { return s_pages.diverged_pages; }
uint32_t dirty_ram_text_foreign_pages(void) { return s_pages.foreign_pages; }

// Clears the old foreign marks before any test, so an image address outside RAM leaves none behind
// and returns 0. The length is cut to the room left in RAM; the seam fills the bitmap and its
// result becomes the page count.
uint32_t dirty_ram_text_note_source_image(const uint8_t* image, uint32_t image_addr, uint32_t image_len,
                                          const uint32_t* checksums, uint32_t checksum_count, uint32_t table_addr,
                                          uint32_t table_len, uint32_t* first_page) {
    std::memset(s_pages.text_foreign, 0, sizeof s_pages.text_foreign);
    s_pages.foreign_pages = 0;
    const uint32_t base = image_addr & 0x1FFFFFFFu;
    if (base >= g_psx_ram_size) return 0;
    const uint32_t room = g_psx_ram_size - base;
    s_pages.foreign_pages =
        psx::savestate_seams.text_source_mismatch(image, image_addr, image_len < room ? image_len : room, checksums, checksum_count,
                                 table_addr, table_len, s_pages.text_foreign, PSX_PAGE_BITMAP_WORDS, first_page);
    return s_pages.foreign_pages;
}
uint64_t dirty_ram_text_native_blocked(void) { return s_pages.native_refused; }

void dirty_ram_text_exact_mismatch_stats(uint64_t* out_count, PsxTextMismatch* out_record) {
    if (out_count) *out_count = s_pages.exact_mismatches;
    if (out_record) *out_record = s_pages.last_mismatch;
}

// Outside the image the answer is simply that the address is not dirty. Inside it, a dirty or
// modified page is not refused outright but has its bytes compared, so a page whose code is intact
// keeps running natively.
int dirty_ram_text_native_ok(uint32_t addr) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    if (force_interp() && p >= 0x10000u) return 0;
    if (!s_pages.text_image || p < s_pages.text_lo || p >= s_pages.text_hi) return !dirty_ram_is_dirty(addr);
    const uint32_t page = p >> 12;
    if ((s_pages.foreign_pages && page_bit(s_pages.text_foreign, page)) || page_bit(s_pages.text_diverged, page)) {
        ++s_pages.native_refused;
        return 0;
    }
    if (page_bit(s_pages.text_modified, page) || page_bit(s_pages.dirty, page)) {
        // Looks at 256 bytes from the entry, fewer near the end of the image: 0x40 bytes before
        // text_hi it compares 0x40.
        uint32_t n = s_pages.text_hi - p < 256 ? s_pages.text_hi - p : 256;
        if (std::memcmp(g_psx_ram + p, s_pages.text_image + (p - s_pages.text_lo), n) != 0) {
            // Marking the page makes later queries return at the test above without a compare. It
            // also means this count rises once per page.
            set_page_bit(s_pages.text_diverged, page);
            ++s_pages.diverged_pages;
            ++s_pages.native_refused;
            return 0;
        }
    }
    return 1;
}

// Compares every byte of the given ranges, so it does not consult text_diverged: a page refused
// for a change elsewhere can still run a function whose own bytes are intact. One bad range
// refuses the whole set, and an empty list is refused too.
int dirty_ram_text_native_ok_ranges_from(const PsxGuestRange* ranges, uint32_t n) {
    if (n == 0 || !ranges || !s_pages.text_image || force_interp()) return 0;
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t p = ranges[r].address & 0x1FFFFFFFu, len = ranges[r].length;
        if (len == 0 || p < s_pages.text_lo || p >= s_pages.text_hi || (uint64_t)p + len > s_pages.text_hi) {
            ++s_pages.native_refused;
            return 0;
        }
        bool check = false;
        for (uint32_t page = p >> 12; page <= (p + len - 1) >> 12; ++page) {
            if (s_pages.foreign_pages && page_bit(s_pages.text_foreign, page)) {
                ++s_pages.native_refused;
                return 0;
            }
            // One marked page is enough to compare the whole range; a range with no marked page is
            // accepted without reading its bytes.
            check |= page_bit(s_pages.text_modified, page) || page_bit(s_pages.dirty, page);
        }
        if (!check) continue;
        const uint8_t* ram = g_psx_ram + p;
        const uint8_t* img = s_pages.text_image + (p - s_pages.text_lo);
        // A byte loop rather than memcmp, because the record needs the address and both values of
        // the first difference.
        for (uint32_t i = 0; i < len; ++i) {
            if (ram[i] != img[i]) {
                ++s_pages.exact_mismatches;
                s_pages.last_mismatch = {p, len, p + i, ram[i], img[i]};
                ++s_pages.native_refused;
                return 0;
            }
        }
    }
    return 1;
}

int dirty_ram_text_native_ok_ranges(const PsxGuestRange* ranges, uint32_t n) {
    return dirty_ram_text_native_ok_ranges_from(ranges, n);
}

// Updates the registered image, not RAM, so that later compares accept src as the right text; the
// buffer given at registration must be writable. Returns 1 only if the image changed.
int dirty_ram_text_bless(uint32_t addr, const uint8_t* src, uint32_t len) {
    if (!s_pages.text_image || !src) return 0;
    uint64_t a = addr & 0x1FFFFFFFu, e = a + len;
    // Clips to the image and moves src along with it: with text_lo 0x10000, address 0x8000FF00 and
    // length 0x200, the copy starts at src + 0x100 and takes 0x100 bytes.
    uint64_t lo = a < s_pages.text_lo ? s_pages.text_lo : a, hi = e > s_pages.text_hi ? s_pages.text_hi : e;
    if (lo >= hi) return 0;
    uint8_t* image = const_cast<uint8_t*>(s_pages.text_image);
    const uint8_t* from = src + (lo - a);
    if (std::memcmp(image + (lo - s_pages.text_lo), from, hi - lo) == 0) return 0;
    std::memcpy(image + (lo - s_pages.text_lo), from, hi - lo);
    for (uint32_t page = (uint32_t)(lo >> 12); page <= (uint32_t)((hi - 1) >> 12); ++page) {
        if (page_bit(s_pages.text_diverged, page)) {
            // The verdict was reached against the old image bytes, so it is dropped. The modified
            // mark stays, which makes the next native check compare again.
            clear_page_bit(s_pages.text_diverged, page);
            if (s_pages.diverged_pages) --s_pages.diverged_pages;
        }
    }
    return 1;
}

// Words needed for the RAM size in use: 2 MiB has 512 pages and needs 16, 8 MiB needs 64.
uint32_t dirty_ram_get_bitmap_word_count(void) { return ((g_psx_ram_size >> 12) + 31) >> 5; }

// Replaces the whole bitmap: pages beyond the given words end up clear, surplus words are ignored,
// and a null pointer clears everything.
void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t n) {
    std::memset(s_pages.dirty, 0, sizeof s_pages.dirty);
    const uint32_t count = dirty_ram_get_bitmap_word_count();
    if (words)
        for (uint32_t i = 0; i < n && i < count; ++i) s_pages.dirty[i] = words[i];
    ++g_dirty_ram_code_gen;
}

void dirty_ram_clear_image_baseline(void) {
    if (g_overlay_region_floor <= 0x10000u) return;
    // Clears only between the text start and the overlay floor, and not below 0x10000, so the
    // kernel area keeps its dirty bits.
    uint32_t from = g_text_image_lo > 0x10000u ? g_text_image_lo : 0x10000u;
    uint32_t to = g_overlay_region_floor < g_psx_ram_size ? g_overlay_region_floor : g_psx_ram_size;
    for (uint32_t page = from >> 12; (page << 12) < to; ++page) clear_page_bit(s_pages.dirty, page);
    ++g_dirty_ram_code_gen;
}

int dirty_ram_text_image_registered(void) { return s_pages.text_image != nullptr; }

void dirty_ram_note_bus_store(uint32_t p, uint32_t width, uint32_t value) { note_bus_store(p, width, value); }

void overlay_watch_note_write(uint32_t p, uint32_t width) { note_watch_write(p, width); }

// Wipes the marks without testing the page bit first, unlike the path a store takes.
void dirty_ram_forget_executed_page(uint32_t page) {
    if (page < PSX_PAGE_BITMAP_WORDS * 32) clear_executed_page(page);
}

// Does the work of both halves above, for a store that has to reach the text and kernel marks as
// well as the library watch.
void dirty_ram_note_ram_store(uint32_t p, uint32_t width, uint32_t value) {
    note_bus_store(p, width, value);
    note_watch_write(p, width);
}

void overlay_watch_set_range(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    bool new_lines = false;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page)
        s_pages.overlay_watch[page >> 5] |= 1u << (page & 31);
    for (uint32_t line = p >> 7; line <= (uint32_t)((end - 1) >> 7); ++line) {
        uint32_t& w = s_pages.overlay_watch_lines[line >> 5];
        // Remembers whether any line was unwatched until now; a range whose lines were all watched
        // skips the text compare below.
        new_lines |= !(w & (1u << (line & 31)));
        w |= 1u << (line & 31);
    }
    for (uint32_t word = p >> 2; word <= (uint32_t)((end - 1) >> 2); ++word)
        g_dirty_ram_code_words[word >> 5] |= 1u << (word & 31);
    if (new_lines) note_text_pages_of_new_lines(p, (uint32_t)end);
    // Must follow the line loop, as it copies those words out to the array that store checks use.
    refresh_store_lines(p >> 12, (uint32_t)((end - 1) >> 12));
    rebuild_store_watch();
}

// Works on whole pages, so another range that shares the first or last page loses its watch there
// too. Generations are left as they are.
void overlay_watch_clear_range(uint32_t start, uint32_t len) {
    uint32_t first, last;
    if (!range_pages(start, len, &first, &last)) return;
    for (uint32_t page = first; page <= last; ++page) {
        clear_page_bit(s_pages.overlay_watch, page);
        s_pages.overlay_watch_lines[page] = 0;
        std::memset(g_dirty_ram_code_words + page * 32, 0, 32 * sizeof(uint32_t));
    }
    refresh_store_lines(first, last);
    rebuild_store_watch();
}

// For a block the host wrote into RAM without the store hooks. Call it after the bytes are in
// place, since the text compare and the low-RAM shadow read them from g_psx_ram. Generations step
// for each page of the block, watched or not.
void dirty_ram_note_host_block(uint32_t start, uint32_t len) {
    uint32_t first, last;
    if (!range_pages(start, len, &first, &last)) return;
    bool watched = false;
    for (uint32_t page = first; page <= last; ++page) {
        ++s_pages.overlay_gen[page];
        watched |= page_bit(s_pages.overlay_watch, page) != 0;
        forget_executed_page(page);
        if (page < 16) set_page_bit(s_pages.dirty, page); // the kernel area, as a bus store marks it
        // True when the page and the image overlap at all, including a first or last page that the
        // image covers in part.
        if (s_pages.text_image && (page << 12) < s_pages.text_hi && ((page + 1) << 12) > s_pages.text_lo) {
            const uint32_t lo = std::max(page << 12, s_pages.text_lo);
            const uint32_t hi = std::min((page + 1) << 12, s_pages.text_hi);
            if (std::memcmp(g_psx_ram + lo, s_pages.text_image + (lo - s_pages.text_lo), hi - lo) != 0)
                set_page_bit(s_pages.text_modified, page);
        }
    }
    ++g_dirty_ram_code_gen;
    psx::machine_codegen_seams.overlay_loader_note_code_write();
    // The loader is told once about the whole block, and only if some page of it is watched.
    if (watched)
        psx::machine_codegen_seams.overlay_loader_active_write_check((start & 0x1FFFFFFFu) & g_psx_ram_mask, len);
    psx_kernel_bless_note_range((start & 0x1FFFFFFFu) & g_psx_ram_mask, len);
}

void dirty_ram_text_guard_resync_after_restore(void) { resync_text_guard(); }

// The loader's resync runs last, when the generations, text marks and kernel verdicts already
// describe the restored RAM.
void overlay_watch_invalidate_after_ram_restore(void) {
    advance_all_page_generations();
    psx::machine_codegen_seams.overlay_loader_note_code_write();
    resync_text_guard();
    psx_kernel_bless_resync_after_restore();
    psx::machine_codegen_seams.overlay_loader_resync_validation_after_restore();
}

// Since generations only grow, a store to any page moves the sum: pages at 5 and 7 give 12, then
// 13. Sums are comparable only for the same range, and an empty range or one outside RAM gives 0.
uint32_t overlay_watch_pagegen_sum(uint32_t start, uint32_t len) {
    uint32_t p = (start & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (len == 0 || p >= g_psx_ram_size) return 0;
    uint64_t end = (uint64_t)p + len;
    if (end > g_psx_ram_size) end = g_psx_ram_size;
    uint32_t sum = 0;
    for (uint32_t page = p >> 12; page <= (uint32_t)((end - 1) >> 12); ++page) sum += s_pages.overlay_gen[page];
    return sum;
}

uint32_t overlay_watch_page_gen(uint32_t page) {
    return page < PSX_PAGE_BITMAP_WORDS * 32 ? s_pages.overlay_gen[page] : 0;
}

// Mode -1 makes the next dispatch read the switches and the BIOS window again. The hit, compare
// and revocation counters carry on.
void psx_kernel_bless_reset_for_boot(void) {
    s_pages.bless_mode = -1;
    s_pages.bless_off_reason = "";
    s_pages.bless_start = s_pages.bless_len = s_pages.bless_rom_off = 0;
    s_pages.patch_ranges = nullptr;
    s_pages.patch_range_count = 0;
    s_pages.bless_paranoid = s_pages.bless_source_diag = false;
    std::memset(s_pages.body_state, 0, sizeof s_pages.body_state);
}

// Compares [start, end) of RAM with the ROM but steps over the patched ranges, which are [start,
// end) pairs in ascending order. For a body 0x500 to 0x600 and a patch 0x520 to 0x530 it compares
// 0x500 to 0x520, then 0x530 to 0x600. An empty body counts as equal.
int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t n, const uint8_t* ram, const uint8_t* rom,
                         uint32_t window_start, uint32_t rom_offset, uint32_t start, uint32_t end,
                         uint64_t* skipped_counter) {
    if (end <= start) return 0;
    auto differs = [&](uint32_t a, uint32_t b) {
        // The a < b test turns an empty gap into no difference, as when a patch begins at or
        // before the cursor.
        return a < b && std::memcmp(ram + a, rom + rom_offset + (a - window_start), b - a) != 0;
    };
    uint32_t c = start;
    for (uint32_t i = 0; ranges && i < n; ++i) {
        const uint32_t rs = ranges[2 * i], re = ranges[2 * i + 1];
        if (re <= c) continue;
        // Relies on the ascending order: once a patch starts past the body, the later ones do too.
        if (rs >= end) break;
        if (differs(c, rs)) return 1;
        // Capped at end, so a patch that runs past the body leaves an empty tail for the last
        // compare.
        c = re < end ? re : end;
        if (skipped_counter) ++*skipped_counter;
    }
    return differs(c, end) ? 1 : 0;
}

// Returns 1 when the kernel body entered at key still equals the ROM outside its patches. The
// first query compares and stores the verdict; later ones read it until a store, host block or
// restore revokes it.
int psx_kernel_bless_dispatchable(uint32_t key) {
    if (s_pages.bless_mode < 0) resolve_bless();
    if (s_pages.bless_mode != 1) return 0;
    // The key is used unmasked, so it has to be in the same form as the window start; one below
    // the start wraps and is refused.
    if (key - s_pages.bless_start >= s_pages.bless_len) return 0;
    const int i = find_body(key);
    if (i < 0) return 0;
    const PsxBiosKernelBody& b = psx_bios_kernel_bodies[i];
    // Paranoid mode compares bodies that already have a verdict. One marked equal that now differs
    // had its bytes change without a revocation, so it is reported and refused. One marked
    // different that now matches is only counted and stays refused.
    if (s_pages.bless_paranoid && s_pages.body_state[i] != 0) {
        ++s_pages.paranoid_recompares;
        s_pages.paranoid_bytes += b.end - b.start;
        const bool differs = body_differs(b);
        if (s_pages.body_state[i] == 1 && differs) {
            if (s_pages.paranoid_findings < 16)
                std::fprintf(stderr,
                             "KBLESS PARANOID: key %08X body [%08X,%08X) is marked clean but differs from the ROM\n",
                             key, b.start, b.end);
            ++s_pages.paranoid_findings;
            s_pages.body_state[i] = 2;
            return 0;
        }
        if (s_pages.body_state[i] == 2 && !differs) ++s_pages.paranoid_stale;
    }
    if (s_pages.body_state[i] == 2) return 0;
    if (s_pages.body_state[i] == 1) {
        ++s_pages.bless_hits;
        return 1;
    }
    ++s_pages.bless_compares;
    if (body_differs(b)) {
        s_pages.body_state[i] = 2;
        return 0;
    }
    s_pages.body_state[i] = 1;
    // A successful first compare counts as a hit too, so hits are all accepted dispatches and not
    // just those answered from the stored verdict.
    ++s_pages.bless_hits;
    return 1;
}

// Reads -1 until the first dispatch query has resolved the mode.
int psx_kernel_bless_state(void) { return s_pages.bless_mode; }
const char* psx_kernel_bless_off_reason(void) { return s_pages.bless_off_reason; }

// Lets a caller test the table size without the exit that resolve_bless takes on one too large.
int psx_kernel_bless_table_fits(uint32_t* out_count, uint32_t* out_capacity) {
    if (out_count) *out_count = psx_bios_kernel_body_count;
    if (out_capacity) *out_capacity = kMaxBodies;
    return psx_bios_kernel_body_count <= kMaxBodies;
}

void psx_kernel_bless_stats(uint64_t out[8]) {
    // Capped to what body_state holds, while out[0] still reports the table's full count.
    const uint32_t n = psx_bios_kernel_body_count < kMaxBodies ? psx_bios_kernel_body_count : kMaxBodies;
    uint64_t blessed = 0, refused = 0;
    for (uint32_t i = 0; i < n; ++i) {
        blessed += s_pages.body_state[i] == 1;
        refused += s_pages.body_state[i] == 2;
    }
    out[0] = psx_bios_kernel_body_count;
    out[1] = blessed;
    out[2] = refused;
    out[3] = s_pages.bless_hits;
    out[4] = s_pages.bless_compares;
    out[5] = s_pages.bless_revocations;
    out[6] = s_pages.patch_range_count;
    out[7] = s_pages.ranges_skipped;
}

void psx_kernel_bless_paranoid_stats(uint64_t out[5]) {
    out[0] = s_pages.bless_paranoid;
    out[1] = s_pages.paranoid_recompares;
    out[2] = s_pages.paranoid_bytes;
    out[3] = s_pages.paranoid_findings;
    out[4] = s_pages.paranoid_stale;
}

// Forgets every verdict without counting revocations, so each body is compared again at its next
// dispatch.
void psx_kernel_bless_resync_after_restore(void) { std::memset(s_pages.body_state, 0, sizeof s_pages.body_state); }

// True only for an address exactly at the end of a patched range. The ranges are loaded when the
// bless is resolved, so before that the answer is 0.
int psx_kernel_patch_range_ends_at(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    for (uint32_t i = 0; s_pages.patch_ranges && i < s_pages.patch_range_count; ++i)
        if (s_pages.patch_ranges[2 * i + 1] == p) return 1;
    return 0;
}

void psx_kernel_bless_note_range(uint32_t p, uint32_t len) {
    // Keeps the copy of the first 16 RAM bytes in step, whatever the bless mode: offset 12 with
    // length 8 copies 4 bytes. It reads g_psx_ram, so the block must already be written.
    if (p <= 15 && len > 0) {
        const uint32_t n = 16 - p < len ? 16 - p : len;
        std::memcpy(g_psx_low_ram_shadow + p, g_psx_ram + p, n);
    }
    if (len == 0 || s_pages.bless_mode != 1) return;
    const uint64_t end = (uint64_t)p + len;
    if (end <= s_pages.bless_start || p >= (uint64_t)s_pages.bless_start + s_pages.bless_len) return;
    // Drops every verdict, not only those of bodies the block overlaps. The price is one new
    // compare for each body dispatched later.
    for (auto& st : s_pages.body_state)
        if (st) {
            st = 0;
            ++s_pages.bless_revocations;
        }
}

} // extern "C"
