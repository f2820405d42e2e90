#include "machine/memory/dirty_pages.h"

#include <cstring>

#include "codegen/loader/overlay_loader.h"
#include "machine/memory/bus.h"

namespace {
uint32_t s_dirty[PSX_PAGE_BITMAP_WORDS];
uint32_t s_text_modified[PSX_PAGE_BITMAP_WORDS];
uint32_t s_overlay_watch[PSX_PAGE_BITMAP_WORDS];
uint32_t s_overlay_gen[PSX_PAGE_BITMAP_WORDS * 32];
uint32_t s_text_lo = 0, s_text_hi = 0;
const uint8_t* s_text_image = nullptr;
}  // namespace

extern "C" {

uint32_t g_dirty_ram_code_gen = 1;
uint32_t g_text_image_lo = 0x10000;
uint32_t g_overlay_region_floor = 0x98000;

uint32_t dirty_ram_get_bitmap_word(uint32_t i) { return i < PSX_PAGE_BITMAP_WORDS ? s_dirty[i] : 0; }
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t i) {
    return i < PSX_PAGE_BITMAP_WORDS ? s_text_modified[i] : 0;
}

void dirty_ram_reset_for_boot(void) {
    std::memset(s_dirty, 0, sizeof s_dirty);
    std::memset(s_text_modified, 0, sizeof s_text_modified);
    std::memset(s_overlay_watch, 0, sizeof s_overlay_watch);
    std::memset(s_overlay_gen, 0, sizeof s_overlay_gen);
    ++g_dirty_ram_code_gen;
}

int dirty_ram_is_dirty(uint32_t addr) {
    uint32_t p = (addr & 0x1FFFFFFFu) & g_psx_ram_mask;
    if (p >= g_psx_ram_size) return 0;
    uint32_t page = p >> 12;
    return (s_dirty[page >> 5] >> (page & 31)) & 1;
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
}

int dirty_ram_text_image_registered(void) { return s_text_image != nullptr; }

void dirty_ram_note_bus_store(uint32_t p, uint32_t width, uint32_t value) {
    if (p < 0x10000 && p < g_psx_ram_size) {
        uint32_t bit = 1u << ((p >> 12) & 31);
        if (!(s_dirty[0] & bit)) {
            s_dirty[0] |= bit;
            ++g_dirty_ram_code_gen;
        }
    }
    if (s_text_image && p >= s_text_lo && p + width <= s_text_hi &&
        std::memcmp(s_text_image + (p - s_text_lo), &value, width) != 0) {
        uint32_t page = p >> 12;
        s_text_modified[page >> 5] |= 1u << (page & 31);
    }
}

void overlay_watch_note_write(uint32_t p, uint32_t width) {
    uint32_t page = p >> 12;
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

uint32_t overlay_watch_page_gen(uint32_t page) {
    return page < PSX_PAGE_BITMAP_WORDS * 32 ? s_overlay_gen[page] : 0;
}

void psx_kernel_bless_reset_for_boot(void) {}
int psx_kernel_bless_dispatchable(uint32_t) { return 0; }
int psx_kernel_patch_range_ends_at(uint32_t) { return 0; }
void psx_kernel_bless_note_range(uint32_t, uint32_t) {}

}  // extern "C"
