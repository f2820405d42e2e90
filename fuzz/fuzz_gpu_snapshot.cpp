// The GPU's state-section reader over the section code, with the readers of its tail: the
// timed GP0 FIFO's block and the cycle-timed model's state. A refused section must leave
// the GPU byte-identical; an accepted one must write back a section that reads again and
// writes identically.
//
// The first input byte sets the GPU up: bits 0-1 the FIFO's timing model (0: off), bit 2
// the cycle-timed model running, bit 7 how the rest is taken: clear, as the section
// itself; set, as bytes laid over (exclusive or) a valid section of that GPU, so the
// fuzzer starts deep inside the tail's checks instead of at its magic words.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/depth24.h"
#include "machine/core/sampled_word.h"
#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/video_timing.h"
#include "machine/seams/devices.h"
#include "gpu/sw/source_draw.h"
#include "gpu/source/source_wire.h"
#include "gpu/source/source_timed_fifo.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu/gpu_ports.h"
#include "gpu/source/source_cpu_boundary.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_gpu_runtime_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"

// What the section touches outside its own file; the rest of the GPU is not linked.
namespace psx {
void gpu_fill_machine_seams() {} // the machine's table for the GPU: no machine here
} // namespace psx
namespace psx::gpu {
GpuState g_gpu;
Depth24State g_d24;
SplitSeen split_seen() { return {}; }
void split_seen_restore(const SplitSeen&) {}
void exec_reset() {}
ExecMarkers exec_markers() { return {}; }
void exec_markers_restore(const ExecMarkers&) {}
} // namespace psx::gpu
extern "C" {
// The machine around the GPU: a clock standing still, no DMA, no interrupts.
uint64_t psx_cycle_count;
uint64_t psx_next_service_cycle;
uint64_t g_psx_cycle_fast_limit;
PsxCpuStepBoundaryFn g_psx_cpu_step_boundary_cb;
psx::SampledWord<int32_t> g_exec_phase;
uint32_t i_mask;
uint32_t g_source_gpu_runtime_enabled; // the machine's copy of the model's switch
uint64_t psx_get_cycle_count(void) { return psx_cycle_count; }
uint32_t dma_channels_busy_mask(void) { return 0; }
int dma_source_transfer_active(void) { return 0; }
int dma_cpu_source_halted(void) { return 0; }
void dma_source_gpu_service_at(uint64_t) {}
void gpu_write_gp0_body(uint32_t) {}
void psx_fatal_halt(const char*) { std::abort(); }
void cpu_boundary(CPUState*, uint32_t, uint64_t) {} // installed by the model, never stepped here
uint32_t sw_source_texture_snapshot_bytes(void) { return 0; }
int sw_source_texture_snapshot_write(uint8_t*) { return 0; }
int sw_source_texture_snapshot_read(const uint8_t*, uint32_t size, int) { return size == 0; }
int32_t g_doff_min_this, g_doff_max_this, g_doff_cnt_this, g_doff_min_last, g_doff_max_last, g_doff_cnt_last;
// The widescreen tables the render-pass checkpoint copies.
WsTag ws_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_hud_anchor_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_background_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_screen_mask_tags[WS_TAG_ENTRIES];
WsAnchorTag ws_reveal_clear_tags[WS_TAG_ENTRIES];
WsRadialTag ws_radial_screen_mask_tags[WS_TAG_ENTRIES];
WsRepeatTag ws_repeat_rect_tags[WS_RECT_TAG_ENTRIES];
WsRepeatTag ws_feedback_rect_tags[WS_RECT_TAG_ENTRIES];
WsPrimitiveRole ws_primitive_roles[WS_TAG_ENTRIES];
WsUiPrepassNode ws_ui_prepass_nodes[WS_UI_PREPASS_NODES];
WsBackdropExtent ws_bdx;
void gr_set_draw_area(int, int, int, int) {}
void gr_set_dither(int) {}
void gr_set_mask_bits(int, int) {}
void gr_set_texture_window(uint32_t) {}
void gr_set_draw_offset(int, int) {}
void gr_set_semi_transparency(int, int) {}
void gr_vram_upload_set_open(int) {}
GpuDisplayInfo* gpu_get_display_info(GpuDisplayInfo* out) {
    *out = {};
    return out;
}
int psx_video_timing_set_pal(int) { return 0; }
size_t interrupts_source_snapshot_bytes(void) { return 0; }
void interrupts_source_snapshot_write(uint8_t*) {}
int interrupts_source_snapshot_read(const uint8_t*, size_t size, int) { return size == 0; }
}

namespace {

using Bytes = std::vector<uint8_t>;
using namespace psx::gpu;

Bytes written() {
    Bytes b(gpu_snapshot_bytes());
    gpu_snapshot_write(b.data());
    return b;
}

// Mid-upload with a readback running, so a refused read has something to disturb; the
// FIFO and the cycle-timed model as the setup byte asks.
void busy_gpu(uint8_t setup) {
    psx::source_gpu::reset_for_tests();
    psx_cycle_count = psx_next_service_cycle = g_psx_cycle_fast_limit = 0;
    g_gpu = GpuState{};
    if (setup & 4) source_gpu_runtime_init();
    g_gpu.gp0_state = kUploading;
    g_gpu.vram_write_w = 6;
    g_gpu.vram_write_h = 4;
    g_gpu.vram_write_col = 2;
    g_gpu.vram_write_row = 1;
    g_gpu.vram_write_remaining = 8;
    g_gpu.vram_read_active = 1;
    g_gpu.vram_read_w = 2;
    g_gpu.vram_read_h = 2;
    g_gpu.draw_area_right = 319;
    g_gpu.draw_area_bottom = 239;
    g_d24 = Depth24State{};
    g_d24.hold = 2;
    if (const uint32_t model = setup & 3) {
        g_gpu.fifo_enabled = 1;
        g_gpu.fifo_model = model;
        g_gpu.fifo_count = 3;
        g_gpu.fifo_words[0] = 0x28000000u;
        g_gpu.fifo_budget = 100;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t setup = data[0];
    ++data, --size;
    busy_gpu(setup);
    const Bytes before = written();
    // An exact-size copy so the sanitizer sees any read past the stated length.
    Bytes exact(data, data + size);
    if (setup & 0x80) {
        exact = before;
        for (size_t i = 0; i < size && i < exact.size(); ++i) exact[i] ^= data[i];
    }
    if (!gpu_snapshot_read(exact.empty() ? nullptr : exact.data(), (uint32_t)exact.size())) {
        if (written() != before) std::abort();
        return 0;
    }
    const Bytes once = written();
    if (!gpu_snapshot_read(once.data(), (uint32_t)once.size())) std::abort();
    if (written() != once) std::abort();
    return 0;
}
