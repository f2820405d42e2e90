/* Guest memory for mods outside the console's map: a 1 MB arena at physical
 * 0x1F000000 and an 8 MB GPU-DMA arena at 0x00800000, bump-allocated and journalled
 * during render passes. */
#ifndef VDZ_MACHINE_MEMORY_MOD_ARENAS_H
#define VDZ_MACHINE_MEMORY_MOD_ARENAS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_MOD_ARENA_SIZE 0x100000u
#define PSX_MOD_GPU_DMA_ARENA_SIZE 0x800000u

PSX_EXPORT extern uint64_t g_render_pass_mod_pages;
PSX_EXPORT extern uint64_t g_render_pass_dropped_writes[6];

PSX_EXPORT uint32_t psx_mod_memory_alloc(uint32_t len, uint32_t align);
PSX_EXPORT uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t len, uint32_t align);
PSX_EXPORT uint32_t psx_mod_gpu_dma_resolve_address(uint32_t addr);
PSX_EXPORT uint32_t psx_gpu_packet_key(uint32_t addr);
PSX_EXPORT int psx_mod_gpu_dma_memory_contains(uint32_t addr, uint32_t len);
PSX_EXPORT int psx_mod_memory_begin_session(int flag);
PSX_EXPORT int psx_mod_memory_reset_session(void);
PSX_EXPORT uint32_t psx_mod_memory_layout_cookie(void);

PSX_EXPORT size_t psx_mod_memory_snapshot_bytes(void);
PSX_EXPORT void psx_mod_memory_snapshot_write(uint8_t* buf);
PSX_EXPORT int psx_mod_memory_snapshot_validate(const uint8_t* buf, size_t size);
PSX_EXPORT int psx_mod_memory_snapshot_read(const uint8_t* buf, size_t size);

PSX_EXPORT int rp_mod_journal(uint8_t* arena, uint32_t bit_base, uint32_t offset, uint32_t len);
PSX_EXPORT void render_pass_mod_arenas_rollback(void);
PSX_EXPORT uint64_t render_pass_mod_arenas_hash(void);
PSX_EXPORT int render_pass_store(uint32_t addr, uint32_t value, uint32_t width);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
// The bus maps the allocated prefixes directly.
extern uint8_t mod_memory[PSX_MOD_ARENA_SIZE];
extern uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_ARENA_SIZE];
extern uint32_t mod_len;
extern uint32_t gpu_dma_len;
} // namespace psx
#endif

#endif
