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

PSX_EXPORT uint32_t dirty_ram_get_bitmap_word(uint32_t i);
PSX_EXPORT uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i);
PSX_EXPORT void dirty_ram_reset_for_boot(void);
PSX_EXPORT void dirty_ram_register_text_image(uint32_t base, const uint8_t* data, uint32_t size);
PSX_EXPORT int dirty_ram_text_image_registered(void);

/* Bus side of a RAM store at physical offset p (before RAM changes): kernel-area
 * pages turn dirty, stores that change the text image mark its page. */
PSX_EXPORT void dirty_ram_note_bus_store(uint32_t p, uint32_t width, uint32_t value);

PSX_EXPORT void overlay_watch_note_write(uint32_t p, uint32_t width);
PSX_EXPORT uint32_t overlay_watch_page_gen(uint32_t page);

PSX_EXPORT void psx_kernel_bless_reset_for_boot(void);
/* Host-side range write into RAM (keeps the low-RAM shadow in step). */
PSX_EXPORT void psx_kernel_bless_note_range(uint32_t p, uint32_t len);

PSX_END_DECLS

#endif
