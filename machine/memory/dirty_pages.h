/* Page bookkeeping of RAM that tells the dispatchers where compiled code still
 * matches guest memory: dirty pages, the text image guard, overlay-watch pages. */
#ifndef VDZ_MACHINE_MEMORY_DIRTY_PAGES_H
#define VDZ_MACHINE_MEMORY_DIRTY_PAGES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_PAGE_BITMAP_WORDS 64

/* Generation per-PC caches compare; bumped whenever the dirty bitmap changes. */
PSX_EXPORT extern uint32_t g_dirty_ram_code_gen;
PSX_EXPORT extern uint32_t g_text_image_lo;
PSX_EXPORT extern uint32_t g_overlay_region_floor;
/* One bit per RAM word / 4 KB page of interpreted code: the interpreter marks them, a store
 * to a marked page clears the page. */
PSX_EXPORT extern uint8_t g_dirty_ram_exec_pc_bitmap[0x800000 / 4 / 8];
PSX_EXPORT extern uint8_t g_dirty_ram_exec_page_bitmap[0x800000 / 4096 / 8];
/* One bit per 4 KB page whose stores need more than the write: the kernel area, the text
 * image, pages mapped by compiled libraries and the watched store word. Compiled code writes
 * RAM itself only where the bit (and the page's interpreted-code bit) is clear. */
PSX_EXPORT extern uint32_t g_dirty_ram_store_watch[PSX_PAGE_BITMAP_WORDS];
/* The same at the grain of 128-byte lines, one word per 4 KB page, for compiled code's own
 * stores: the always-watched pages whole, and of the libraries' code only the lines their
 * ranges cover, so a store to data beside code stays a plain write. The text image adds no
 * lines: its compiled parts are those ranges, and its pages' books are brought up to date
 * when a range is added over them. */
#define PSX_STORE_LINE_BYTES 128u
PSX_EXPORT extern uint32_t g_dirty_ram_store_watch_lines[0x800000 / 4096];
/* Of the watched pages, those whose every store needs the bus (the kernel area, the watched
 * word's page, the text image); on the others, the libraries' pages, only the words their
 * ranges cover do: g_dirty_ram_code_words, a word per 128-byte line, a bit per 4 bytes. */
PSX_EXPORT extern uint32_t g_dirty_ram_store_watch_whole[PSX_PAGE_BITMAP_WORDS];
PSX_EXPORT extern uint32_t g_dirty_ram_code_words[0x800000 / PSX_STORE_LINE_BYTES];

PSX_EXPORT uint32_t dirty_ram_get_bitmap_word(uint32_t i);
PSX_EXPORT uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i);
PSX_EXPORT void dirty_ram_reset_for_boot(void);
/* 1 when code at the guest address cannot be served by the compiled image. */
PSX_EXPORT int dirty_ram_is_dirty(uint32_t addr);
PSX_EXPORT void dirty_ram_mark_executable_range(uint32_t start, uint32_t len);
/* Clears a page's executed-code marks (a store landed in code the interpreter ran). */
PSX_EXPORT void dirty_ram_forget_executed_page(uint32_t page);
PSX_EXPORT void dirty_ram_register_text_image(uint32_t base, const uint8_t* data, uint32_t size);
PSX_EXPORT int dirty_ram_text_image_registered(void);
PSX_EXPORT int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi);
PSX_EXPORT uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t i);
PSX_EXPORT uint32_t dirty_ram_text_diverged_pages(void);
PSX_EXPORT uint32_t dirty_ram_text_foreign_pages(void);
/* The executable loaded at image_addr against the one compiled (its page checksums): pages
 * that differ become foreign and native code there is refused. The foreign-page count. */
PSX_EXPORT uint32_t dirty_ram_text_note_source_image(const uint8_t* image, uint32_t image_addr, uint32_t image_len,
                                                     const uint32_t* checksums, uint32_t checksum_count,
                                                     uint32_t table_addr, uint32_t table_len, uint32_t* first_page);
PSX_EXPORT uint64_t dirty_ram_text_native_blocked(void);

typedef struct PsxTextMismatch {
    uint32_t range_start, range_length, first_address, ram_byte, image_byte;
} PsxTextMismatch;
PSX_EXPORT void dirty_ram_text_exact_mismatch_stats(uint64_t* out_count, PsxTextMismatch* out_record);

/* Whether native code may run at addr: the compiled text there still matches RAM. */
PSX_EXPORT int dirty_ram_text_native_ok(uint32_t addr);
typedef struct PsxGuestRange {
    uint32_t address, length;
} PsxGuestRange;
PSX_EXPORT int dirty_ram_text_native_ok_ranges(const PsxGuestRange* ranges, uint32_t n);
PSX_EXPORT int dirty_ram_text_native_ok_ranges_from(const PsxGuestRange* ranges, uint32_t n);
/* Accepts new bytes into the image (a translation patched the text); 1 when it changed. */
PSX_EXPORT int dirty_ram_text_bless(uint32_t addr, const uint8_t* src, uint32_t len);
PSX_EXPORT uint32_t dirty_ram_get_bitmap_word_count(void);
PSX_EXPORT void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t n);
PSX_EXPORT void dirty_ram_clear_image_baseline(void);

/* Bus side of a RAM store at physical offset p (before RAM changes): kernel-area
 * pages turn dirty, stores that change the text image mark its page. */
PSX_EXPORT void dirty_ram_note_bus_store(uint32_t p, uint32_t width, uint32_t value);

PSX_EXPORT void overlay_watch_note_write(uint32_t p, uint32_t width);
/* Both of the above for one RAM store, in that order, in a single call: the bus's store path. */
PSX_EXPORT void dirty_ram_note_ram_store(uint32_t p, uint32_t width, uint32_t value);
PSX_EXPORT uint32_t overlay_watch_page_gen(uint32_t page);
/* Pages mapped by compiled overlay libraries: a store to the words a range covers bumps the
 * page generation and has the loader check the functions running; one beside them, on the
 * same page or line, leaves both alone. */
PSX_EXPORT void overlay_watch_set_range(uint32_t start, uint32_t len);
PSX_EXPORT void overlay_watch_clear_range(uint32_t start, uint32_t len);
/* RAM in [start, start + len) was written other than by a CPU store: a DMA transfer into
 * RAM, an executable load, a host copy or a restored section. Every such writer calls
 * this once per block it wrote: the covered pages' generations advance, so no compiled
 * candidate keeps a verdict on the old bytes; kernel-area pages turn dirty (and lose
 * their blessings) and image pages that now differ are marked. */
PSX_EXPORT void dirty_ram_note_host_block(uint32_t start, uint32_t len);
/* After a machine-state load: every page generation advances, the text guard is
 * recomputed from RAM, kernel blessings are dropped and the loader revalidates. */
PSX_EXPORT void overlay_watch_invalidate_after_ram_restore(void);
PSX_EXPORT void dirty_ram_text_guard_resync_after_restore(void);
/* Wrapping sum of the page generations over [start, start + len) (0 for len 0 or start past RAM). */
PSX_EXPORT uint32_t overlay_watch_pagegen_sum(uint32_t start, uint32_t len);

PSX_EXPORT void psx_kernel_bless_reset_for_boot(void);
/* Kernel code may run natively at pc (its RAM copy still matches the ROM). */
PSX_EXPORT int psx_kernel_bless_dispatchable(uint32_t pc);
PSX_EXPORT int psx_kernel_patch_range_ends_at(uint32_t pc);
PSX_EXPORT int psx_kernel_patch_cmp(const uint32_t* ranges, uint32_t n, const uint8_t* ram, const uint8_t* rom,
                                    uint32_t window_start, uint32_t rom_offset, uint32_t start, uint32_t end,
                                    uint64_t* skipped_counter);
/* -1 unresolved, 0 off, 1 on. */
PSX_EXPORT int psx_kernel_bless_state(void);
PSX_EXPORT const char* psx_kernel_bless_off_reason(void);
PSX_EXPORT int psx_kernel_bless_table_fits(uint32_t* out_count, uint32_t* out_capacity);
PSX_EXPORT void psx_kernel_bless_stats(uint64_t out[8]);
PSX_EXPORT void psx_kernel_bless_paranoid_stats(uint64_t out[5]);
PSX_EXPORT void psx_kernel_bless_resync_after_restore(void);
/* Host-side range write into RAM (keeps the low-RAM shadow in step). */
PSX_EXPORT void psx_kernel_bless_note_range(uint32_t p, uint32_t len);

PSX_END_DECLS

#endif
