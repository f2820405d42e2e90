/* The GPU as the machine and the host see it: its ports and command intake, the display
 * state and VBlank, the video timing and the renderer interface. */
#ifndef VDZ_GPU_GPU_H
#define VDZ_GPU_GPU_H

#include <stdint.h>

#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/video_timing.h"
#include "machine/exported.h"
#include "machine/seams/devices.h"

#ifdef __cplusplus
namespace psx {
/* Test seam: while set, the DMA channel's end of the GPU forwards to these in place of the
 * GPU (null members keep the GPU's answer). The product never installs one. */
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
