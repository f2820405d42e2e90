/* Instruction cache model: fetch timing, isolated-cache stores and the save section. */
#ifndef VDZ_MACHINE_MEMORY_ICACHE_H
#define VDZ_MACHINE_MEMORY_ICACHE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_ICACHE_WORDS 1024
#define PSX_ICACHE_SECTION_SIZE 9216u
#define PSX_ICACHE_SECTION_SIZE_TAGS_ONLY 4096u

PSX_EXPORT extern uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
PSX_EXPORT extern uint32_t g_psx_icache_data[PSX_ICACHE_WORDS];
PSX_EXPORT extern uint8_t g_psx_icache_held[PSX_ICACHE_WORDS];
/* -1 until "PSX_ICACHE" is read, then 1 on, 0 off. */
PSX_EXPORT extern int g_psx_icache_active;

PSX_EXPORT void psx_icache_fetch(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_icache_fetch_fn(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_icache_fetch_miss(CPUState* ctx, uint32_t pc);
/* The miss's fill without its charge: the cycles it costs (0 when nothing is filled). */
PSX_EXPORT uint32_t psx_icache_fill(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_icache_enabled(void);
PSX_EXPORT void psx_icache_reset(void);
PSX_EXPORT void psx_icache_attach_ram(uint8_t* ram, uint32_t size);
PSX_EXPORT void psx_icache_rederive_data(void);
PSX_EXPORT void psx_icache_isolated_store(uint32_t addr, uint32_t cache_control);
/* A store while SR isolates the cache: it lands in the cache, never in RAM. */
PSX_EXPORT void psx_icache_isc_store(uint32_t cache_control, uint32_t addr, uint32_t value);
/* Hit test and the held copy of a cached word (1 when held). */
PSX_EXPORT int psx_icache_hit(uint32_t pc);
PSX_EXPORT int psx_icache_held_word(uint32_t pc, uint32_t* out);

PSX_EXPORT int psx_icache_shadow_record_begin(void);
PSX_EXPORT int psx_icache_shadow_replay_begin(void);
PSX_EXPORT int psx_icache_shadow_replay_end(void);
PSX_EXPORT int psx_icache_shadow_abort(void);

PSX_EXPORT size_t psx_icache_snapshot_bytes(void);
PSX_EXPORT void psx_icache_snapshot_write(uint8_t* buf);
PSX_EXPORT int psx_icache_snapshot_validate(const uint8_t* buf, size_t size);
PSX_EXPORT int psx_icache_snapshot_read(const uint8_t* buf, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Drops the cached "PSX_ICACHE" switch so the next reset reads it again (tests). */
void icache_reread_switch_for_tests();
} // namespace psx
#endif

#endif
