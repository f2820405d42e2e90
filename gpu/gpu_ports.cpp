#include "gpu/gpu.h"

#include "machine/clock/clock_units.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

#include "machine/interrupts/frame_clock.h"

// Ports answer as an idle GPU until the GPU itself is built: commands are taken and
// dropped, GPUSTAT reports ready for commands, DMA and VRAM transfers.
namespace {
uint32_t s_gpuread_latch = 0;
bool s_pal = false;
bool s_interlaced = false; // GP1(08) bit 5, so the frame clocks see interlaced fields
const psx::GpuDmaPortHooks* s_dma_hooks = nullptr;
} // namespace

void psx::gpu_set_dma_port_hooks(const GpuDmaPortHooks* hooks) { s_dma_hooks = hooks; }

extern "C" {

uint32_t g_psx_vblank_cycles = 564480;
uint32_t g_psx_hblank_cycles = 2146;
uint32_t g_psx_lines_per_frame = 263;

void gpu_write_gp0(uint32_t word) {
    if (s_dma_hooks && s_dma_hooks->write_gp0) s_dma_hooks->write_gp0(word);
}
void gpu_write_gp1(uint32_t word) {
    interrupts_raster_gp1(word);
    const uint32_t cmd = (word >> 24) & 0x3F;
    if (cmd == 0x00) s_interlaced = false;
    if (cmd == 0x08) s_interlaced = (word & 0x20) != 0;
}
uint32_t gpu_read_gpuread(void) {
    if (s_dma_hooks && s_dma_hooks->read_gpuread) return s_dma_hooks->read_gpuread();
    return s_gpuread_latch;
}
uint32_t gpu_read_gpustat(void) {
    uint32_t stat = 0x1C000000u | (s_pal ? 0x00100000u : 0u);
    uint32_t raster = 0;
    if (interrupts_raster_gpu_status(&raster)) stat = (stat & ~0x80002000u) | (raster & 0x80002000u);
    return stat;
}
void gpu_set_gp0_source(uint32_t) {}
void gpu_set_gp0_linked_list_node(uint32_t node_addr, uint32_t words) {
    if (s_dma_hooks && s_dma_hooks->set_gp0_linked_list_node) s_dma_hooks->set_gp0_linked_list_node(node_addr, words);
}
int gpu_dma_source_ll_ready(void) { return 1; }
uint32_t gpu_dma_vram_upload_words(void) { return 0; }
int gpu_queue_has_space(void) {
    if (s_dma_hooks && s_dma_hooks->queue_has_space) return s_dma_hooks->queue_has_space();
    return 1;
}
uint32_t gpu_queue_cycles_to_event(void) {
    if (s_dma_hooks && s_dma_hooks->queue_cycles_to_event) return s_dma_hooks->queue_cycles_to_event();
    return 0xFFFFFFFFu;
}
void gpu_queue_service(void) {}
void gpu_vblank_tick(void) {}
void gpu_vblank_flush_present(void) {}
void gpu_vblank_clear_deferred_present(void) {}
int gpu_video_standard_is_pal(void) { return s_pal; }
int gpu_display_is_interlaced(void) { return s_interlaced; }
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int32_t) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}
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

} // extern "C"

namespace {
void gp0_port_write(uint32_t, uint32_t value) {
    gpu_set_gp0_source(psx::gp0_port_source());
    gpu_write_gp0(value);
}
uint32_t gpuread_port_read(uint32_t) { return gpu_read_gpuread(); }
uint32_t gpustat_port_read(uint32_t) { return gpu_read_gpustat(); }
void gp1_port_write(uint32_t, uint32_t value) { gpu_write_gp1(value); }

// Word-only ports: narrower accesses find the open bus.
const psx::IoPort kGp0Window{"GPU GP0/GPUREAD", 0x1F801810u, 0x1F801813u, nullptr,        nullptr,
                             gpuread_port_read, nullptr,     nullptr,     gp0_port_write, nullptr};
const psx::IoPort kGp1Window{"GPU GP1/GPUSTAT", 0x1F801814u, 0x1F801817u, nullptr,        nullptr,
                             gpustat_port_read, nullptr,     nullptr,     gp1_port_write, nullptr};
const psx::DmaGpuPort kDmaPort{gpu_write_gp0,
                               gpu_set_gp0_source,
                               gpu_read_gpuread,
                               gpu_queue_has_space,
                               gpu_queue_cycles_to_event,
                               gpu_set_gp0_linked_list_node,
                               gpu_ws_begin_linked_list,
                               gpu_ws_end_linked_list,
                               gpu_ws_restore_linked_list_rank,
                               gpu_ws_prepass_linked_list,
                               gpu_ws_validate_linked_list_header,
                               gpu_ws_validate_linked_list_node};
void model_advance(uint32_t) { source_gpu_runtime_advance(); }
void queue_advance(uint32_t) { gpu_queue_service(); }
} // namespace

void psx::gpu_attach() {
    io_attach(kGp0Window);
    io_attach(kGp1Window);
    dma_attach_gpu(&kDmaPort);
    clock_attach(ClockSlot::GpuModel, {model_advance, source_gpu_runtime_cycles_to_event, nullptr});
    clock_attach(ClockSlot::GpuQueue, {queue_advance, gpu_queue_cycles_to_event, nullptr});
}
