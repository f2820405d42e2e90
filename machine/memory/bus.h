/* Guest memory bus: every guest load and store of compiled code, the interpreter,
 * DMA and host patches lands here. */
#ifndef VDZ_MACHINE_MEMORY_BUS_H
#define VDZ_MACHINE_MEMORY_BUS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_RAM_CAPACITY 0x800000u
#define PSX_SCRATCHPAD_SIZE 0x400u
#define PSX_BIOS_SIZE 0x80000u
#define PSX_CACHE_CONTROL_ADDR 0xFFFE0130u
#define PSX_MEMORY_CONTROL_SECTION_SIZE 72u

PSX_EXPORT extern uint8_t* g_psx_ram;
PSX_EXPORT extern uint32_t g_psx_ram_size;
PSX_EXPORT extern uint32_t g_psx_ram_mask;
PSX_EXPORT extern uint8_t g_psx_scratchpad[PSX_SCRATCHPAD_SIZE];
PSX_EXPORT extern uint32_t g_psx_mem_ctrl[16];
PSX_EXPORT extern uint32_t g_psx_ram_size_reg;
PSX_EXPORT extern uint32_t g_psx_cache_control;
PSX_EXPORT extern uint32_t* g_psx_sr_ptr;
PSX_EXPORT extern uint8_t g_psx_low_ram_shadow[16];
PSX_EXPORT extern uint32_t g_bios_checksum;
PSX_EXPORT extern int g_host_store_depth;
PSX_EXPORT extern uint32_t g_psx_track_last_store;

PSX_EXPORT extern uint64_t g_guest_store_count;
PSX_EXPORT extern uint64_t g_kseg2_ignored_reads;
PSX_EXPORT extern uint64_t g_kseg2_ignored_writes;
PSX_EXPORT extern uint32_t g_guest_last_store_addr;
PSX_EXPORT extern uint32_t g_guest_last_store_val;

/* Guest loads and stores with every hook. */
PSX_EXPORT uint32_t psx_read_word(uint32_t addr);
PSX_EXPORT uint32_t psx_read_half(uint32_t addr);
PSX_EXPORT uint32_t psx_read_byte(uint32_t addr);
PSX_EXPORT uint32_t psx_guest_read_word(uint32_t addr);
PSX_EXPORT uint32_t psx_guest_read_half(uint32_t addr);
PSX_EXPORT uint32_t psx_guest_read_byte(uint32_t addr);
PSX_EXPORT void psx_write_word(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_half(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_byte(uint32_t addr, uint32_t value);
/* The store of psx_write_word/half/byte (width 4, 2, 1) when it would do nothing but write
 * RAM (no observer, watch, flush, filter or isolated cache): made, and 1. Otherwise nothing is
 * done and 0: the caller makes it the usual way. A plain store serves no device, raises no
 * interrupt and turns no mode on or off. */
PSX_EXPORT int psx_write_plain(uint32_t addr, uint32_t value, uint32_t width);
/* Debug probes that must see every RAM store (bit 0: the parity trace, bit 1: the memory-card
 * data probe); while any is set, stores leave the plain path for the full one, which reports them. */
PSX_EXPORT extern uint32_t g_psx_store_probes;
/* Decoding without the wrapper hooks (stores keep their side effects). */
PSX_EXPORT uint32_t psx_read_word_raw(uint32_t addr);
PSX_EXPORT uint32_t psx_read_half_raw(uint32_t addr);
PSX_EXPORT uint32_t psx_read_byte_raw(uint32_t addr);
PSX_EXPORT void psx_write_word_raw(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_half_raw(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_byte_raw(uint32_t addr, uint32_t value);
/* Stores made by the host on the guest's behalf. */
PSX_EXPORT void psx_host_write_word(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_host_write_half(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_host_write_byte(uint32_t addr, uint32_t value);
PSX_EXPORT uint32_t psx_peek_word_untraced(uint32_t addr);

/* Side-effect-free reads of RAM, scratchpad or ROM; 0 for anything else. */
PSX_EXPORT int psx_peek_word(uint32_t addr, uint32_t* out);
PSX_EXPORT int memory_peek_instruction_word(uint32_t addr, uint32_t* out);

PSX_EXPORT uint8_t* memory_get_ram_ptr(void);
PSX_EXPORT uint8_t* memory_get_scratchpad_ptr(void);
PSX_EXPORT const uint8_t* memory_get_bios_ptr(void);
PSX_EXPORT uint32_t memory_get_ram_bytes(void);
PSX_EXPORT int psx_ram_8mb_active(void);
PSX_EXPORT uint32_t memory_get_bios_checksum(void);
PSX_EXPORT void memory_set_sr_ptr(uint32_t* sr);
PSX_EXPORT uint32_t memory_get_sr(void);
PSX_EXPORT void memory_note_game_entry(void);
PSX_EXPORT int memory_low_ram_at_entry(uint8_t out16[16]);
PSX_EXPORT void memory_set_low_ram_view_old(int flag);
PSX_EXPORT const uint8_t* memory_low_ram_view(void);
PSX_EXPORT void memory_clear_low_boot_scratch(void);

PSX_EXPORT int psx_mod_set_main_ram_8mb(int flag);
PSX_EXPORT void psx_ram_reset_size_request(void);
PSX_EXPORT void psx_ram_apply_size_request(void);

/* Loads the BIOS and clears the machine's memory; a bad BIOS file ends the process. */
PSX_EXPORT void memory_init(const char* bios_path);
PSX_EXPORT uint32_t memory_control_snapshot_bytes(void);
PSX_EXPORT void memory_control_snapshot_write(uint8_t* buf);
PSX_EXPORT int memory_control_snapshot_read(const uint8_t* buf, size_t size);

/* Debug entry points of an interpreter front (stand-ins: interp_debug_standin.cpp). */
PSX_EXPORT int interp_init(void);
PSX_EXPORT int interp_step(void);
PSX_EXPORT int interp_run(void);
PSX_EXPORT int interp_hit_breakpoint(void);
PSX_EXPORT uint32_t interp_break_add(uint32_t addr);
PSX_EXPORT int interp_break_remove(uint32_t addr);
PSX_EXPORT int interp_break_clear_all(void);
PSX_EXPORT int interp_trace_enable(int on);
PSX_EXPORT int interp_trace_count(void);
PSX_EXPORT int interp_trace_get(int index);

/* Clears RAM and scratchpad without touching the BIOS (tests). */
PSX_EXPORT void psx_memory_reset(void);

/* Watch ring of stores to the hosted game's variable at 0x80079D44. */
typedef struct PsxStoreWatchEntry {
    uint64_t seq;
    uint32_t new_value, old_value, store_pc, dma_depth, dma_channel, dma_madr, dma_bcr, frame;
} PsxStoreWatchEntry;
PSX_EXPORT extern PsxStoreWatchEntry g_d44_ring[32];
PSX_EXPORT extern uint64_t g_d44_seq;

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Loads a BIOS image from memory (tests and built-in images); size must be 512 KB. */
bool memory_load_bios_bytes(const uint8_t* data, size_t size);
} // namespace psx
#endif

#endif
