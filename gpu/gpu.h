/* GPU ports and timing hooks the machine core calls. */
#ifndef VDZ_GPU_GPU_H
#define VDZ_GPU_GPU_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t gpu_queue_cycles_to_event(void);
PSX_EXPORT void gpu_queue_service(void);
PSX_EXPORT void source_gpu_runtime_advance(void);
PSX_EXPORT uint32_t source_gpu_runtime_cycles_to_event(void);
PSX_EXPORT void gpu_write_gp0(uint32_t word);
PSX_EXPORT void gpu_write_gp1(uint32_t word);
PSX_EXPORT uint32_t gpu_read_gpuread(void);
PSX_EXPORT uint32_t gpu_read_gpustat(void);
PSX_EXPORT void gpu_set_gp0_source(uint32_t key);
PSX_EXPORT void gpu_set_gp0_linked_list_node(uint32_t node_addr, uint32_t words);
PSX_EXPORT int gpu_dma_source_ll_ready(void);
PSX_EXPORT uint32_t gpu_dma_vram_upload_words(void);
PSX_EXPORT int gpu_queue_has_space(void);
PSX_EXPORT void gpu_ws_begin_linked_list(void);
PSX_EXPORT void gpu_ws_end_linked_list(void);
PSX_EXPORT void gpu_ws_restore_linked_list_rank(int32_t rank);
PSX_EXPORT int gpu_render_projective_enabled(void);
/* Widescreen bookkeeping of linked-list DMA (no effect on the walk). */
PSX_EXPORT void gpu_ws_prepass_linked_list(uint32_t start_addr);
PSX_EXPORT void gpu_ws_validate_linked_list_header(uint32_t node_addr, uint32_t header);
PSX_EXPORT void gpu_ws_validate_linked_list_node(uint32_t node_addr, uint32_t words);

PSX_EXPORT void psx_video_timing_set_pal(int pal);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the GPU to the machine: its GPUREAD/GP0 and GPUSTAT/GP1 ports and its end of
 * DMA channel 2. */
void gpu_attach();

/* Test seam: while set, the idle DMA-facing GPU ports forward to these (null members
 * keep the idle answer). The product never installs one. */
struct GpuDmaPortHooks {
    void (*write_gp0)(uint32_t word);
    uint32_t (*read_gpuread)(void);
    int (*queue_has_space)(void);
    uint32_t (*queue_cycles_to_event)(void);
    void (*set_gp0_linked_list_node)(uint32_t node_addr, uint32_t words);
};
void gpu_set_dma_port_hooks(const GpuDmaPortHooks* hooks);
} // namespace psx
#endif

#endif
