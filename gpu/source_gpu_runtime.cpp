/*
 * Gives fixed answers for the cycle-timed model and the timed queue: off, no opinion, always room
 * and no event to wait for. Only gpu_dma_source_ll_ready works anything out, from the GP0 state in
 * g_gpu.
 */
#include "gpu/source_gpu_runtime.h"

#include "gpu/gpu_state.h"

using psx::gpu::g_gpu;

extern "C" {

int source_gpu_runtime_active(void) { return 0; }
void source_gpu_runtime_gp0(uint32_t) {}
void source_gpu_runtime_gp1(uint32_t) {}
uint32_t source_gpu_runtime_status_bits(void) { return 0; }
void source_gpu_runtime_read(void) {}
int source_gpu_runtime_ready(void) { return -2; }
void source_gpu_runtime_advance(void) {}
uint32_t source_gpu_runtime_cycles_to_event(void) { return 0xFFFFFFFFu; }

// Without the timed queue there is always room and never anything waiting.
void gpu_queue_service(void) {}
uint32_t gpu_queue_cycles_to_event(void) { return 0xFFFFFFFFu; }
int gpu_queue_has_space(void) { return 1; }

int gpu_dma_source_ll_ready(void) {
    const int model = source_gpu_runtime_ready();
    // source_gpu_runtime_ready returns -2 here, so the answer comes from the tests below.
    if (model != -2) return model;
    if (g_gpu.vram_read_active) return -1;
    if (g_gpu.gp0_state == psx::gpu::kIdle) return 1;
    if (g_gpu.gp0_state == psx::gpu::kFlatPolyline && g_gpu.polyline_has_prev > 1) return 0;
    return -1;
}

} // extern "C"
