// Hands the machine the GPU calls it makes through its seam table, as the program starts
// and again from the GPU's attach and the cycle-timed model's bring-up.
#include "gpu/gpu_ports.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/seams/devices.h"

void psx::gpu_fill_machine_seams() {
    psx::MachineGpuSeams& s = psx::machine_gpu_seams;
    s.gpu_vblank_tick = gpu_vblank_tick;
    s.gpu_vblank_flush_present = gpu_vblank_flush_present;
    s.gpu_vblank_clear_deferred_present = gpu_vblank_clear_deferred_present;
    s.gpu_video_standard_is_pal = gpu_video_standard_is_pal;
    s.gpu_display_is_interlaced = gpu_display_is_interlaced;
    s.gpu_render_projective_enabled = gpu_render_projective_enabled;
    s.gpu_texture_correction_set = gpu_texture_correction_set;
    s.gpu_pgxp_rederive_enable = gpu_pgxp_rederive_enable;
    s.source_gpu_runtime_dma_write = source_gpu_runtime_dma_write;
    s.source_gpu_runtime_return_pending = source_gpu_runtime_return_pending;
    s.source_gpu_service_to = source_gpu_service_to;
    s.source_gpu_runtime_finish_return = source_gpu_runtime_finish_return;
    s.source_gpu_runtime_rederive_returns = source_gpu_runtime_rederive_returns;
    s.source_gpu_runtime_take_bltz = source_gpu_runtime_take_bltz;
    s.source_gpu_runtime_return_count = source_gpu_runtime_return_count;
}

namespace {
const bool filled = [] {
    psx::gpu_fill_machine_seams();
    return true;
}();
} // namespace
