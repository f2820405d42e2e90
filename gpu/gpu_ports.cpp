#include "gpu/gpu.h"

// Ports answer as an idle GPU until the GPU itself is built: commands are taken and
// dropped, GPUSTAT reports ready for commands, DMA and VRAM transfers.
namespace {
uint32_t s_gpuread_latch = 0;
bool s_pal = false;
}  // namespace

extern "C" {

uint32_t g_psx_vblank_cycles = 564480;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;

void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}
uint32_t gpu_read_gpuread(void) { return s_gpuread_latch; }
uint32_t gpu_read_gpustat(void) { return 0x1C000000u | (s_pal ? 0x00100000u : 0u); }
void gpu_set_gp0_source(uint32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t, uint32_t) {}
int gpu_dma_source_ll_ready(void) { return 1; }
uint32_t gpu_dma_vram_upload_words(void) { return 0; }
int gpu_queue_has_space(void) { return 1; }
uint32_t gpu_queue_cycles_to_event(void) { return 0xFFFFFFFFu; }
void gpu_queue_service(void) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}
int gpu_video_standard_is_pal(void) { return s_pal; }
int gpu_display_is_interlaced(void) { return 0; }
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
int gpu_render_projective_enabled(void) { return 0; }

int source_gpu_runtime_active(void) { return 0; }
void source_gpu_runtime_advance(void) {}
uint32_t source_gpu_runtime_cycles_to_event(void) { return 0xFFFFFFFFu; }

void psx_video_timing_set_pal(int pal) {
    s_pal = pal != 0;
    g_psx_vblank_cycles = pal ? 677376u : 564480u;
    g_psx_hblank_cycles = pal ? 2157u : 2146u;
    g_psx_lines_per_frame = pal ? 314u : 263u;
}

}  // extern "C"
