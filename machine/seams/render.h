/* What the machine needs of the renderer's render passes (implemented in render_gl/):
 * guest code run speculatively for extra views; the bus routes its stores there and
 * asks before device reads. */
#ifndef VDZ_MACHINE_SEAMS_RENDER_H
#define VDZ_MACHINE_SEAMS_RENDER_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t g_psx_render_pass_active;

typedef struct RenderPassStoreContext {
    uint8_t* ram;
    uint32_t ram_size;
    uint8_t* scratchpad;
    uint32_t scratchpad_size;
    uint32_t isolated_cache;
    void (*io_write)(uint32_t addr, uint32_t value, uint32_t width);
} RenderPassStoreContext;

/* 1 when a device read at a physical address may proceed during a pass. */
PSX_EXPORT int render_pass_mmio_read_allowed(uint32_t phys, uint32_t width);
/* Applies a pass store: -1 when applied or absorbed, else a refusal class 0..5. */
PSX_EXPORT int render_pass_store_to(const RenderPassStoreContext* ctx, uint32_t addr, uint32_t value, uint32_t width);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answer: no pass is running, so every device read may proceed. */
int seam_read_allowed(uint32_t phys, uint32_t width);

/* The machine's calls into the render passes; render_gl/seams/machine_seams.cpp fills it at
 * start-up. No pass can start without the renderer, so the idle answers are never asked
 * for a real pass. */
struct MachineRenderSeams {
    decltype(&::render_pass_mmio_read_allowed) render_pass_mmio_read_allowed = seam_read_allowed;
    PSX_SEAM(render_pass_store_to);
};
extern MachineRenderSeams machine_render_seams;
} // namespace psx
#endif

#endif
