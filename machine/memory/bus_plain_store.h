/* The bus's plain store, inline: a guest RAM store that does nothing but write (and forget
 * the executed-code marks of its page), made only while no store observer is on (the gate
 * word) and its target is plain. The bus's own store paths and psx_write_plain use it, and so
 * do the decoded interpreter's stores in place. Inside the machine's memory and CPU folders. */
#ifndef VDZ_MACHINE_MEMORY_BUS_PLAIN_STORE_H
#define VDZ_MACHINE_MEMORY_BUS_PLAIN_STORE_H

#include <stdint.h>

#include "machine/clock/store_gate.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"

namespace psx::bus {

// The parts of a plain store's test that depend on the store itself: a RAM address outside
// the watched pages (kernel area, text image, the watched word) and the words of mapped
// libraries' ranges, and a value the filters ignore; and a cache that is not isolated (the
// status register changes too often to be summarised with the observers).
template <unsigned W>
[[gnu::always_inline]] inline bool plain_address(uint32_t a, uint32_t value) {
    if (a >= 0xC0000000u || (a & 0x1F800000u) != 0 || (W == 4 && value == 0x2000u)) return false;
    const uint32_t p = a & g_psx_ram_mask, page = p >> 12, bit = 1u << (page & 31);
    if (__builtin_expect(!(g_dirty_ram_store_watch[page >> 5] & bit), 1)) return true;
    // Data beside compiled code: its page's books change only for the ranges' own words.
    return !(g_dirty_ram_store_watch_whole[page >> 5] & bit) &&
           !((g_dirty_ram_code_words[p >> 7] >> ((p >> 2) & 31)) & 1u);
}
[[gnu::always_inline]] inline bool cache_not_isolated() { return !(g_psx_sr_ptr && (*g_psx_sr_ptr & 0x10000u)); }

// The write itself, into ram (the bus's RAM array).
template <unsigned W>
[[gnu::always_inline]] inline void plain_write(uint8_t* ram, uint32_t a, uint32_t value) {
    ++g_guest_store_count;
    const uint32_t p = a & g_psx_ram_mask & ~(W - 1), page = p >> 12;
    // Data beside interpreted code: the interpreter decides the page again, as on the full path.
    if (__builtin_expect(g_dirty_ram_exec_page_bitmap[page >> 3] & (1u << (page & 7)), 0))
        dirty_ram_forget_executed_page(page);
    le::store(ram + p, value, W);
}

// A plain store of one width where the gate and its target allow it; true when made.
template <unsigned W>
[[gnu::always_inline]] inline bool plain_store(uint8_t* ram, uint32_t a, uint32_t value) {
    if (g_psx_plain_store_block || !plain_address<W>(a, value) || !cache_not_isolated()) return false;
    plain_write<W>(ram, a, value);
    return true;
}

} // namespace psx::bus

#endif
