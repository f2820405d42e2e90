// The GPU's state-section reader over the section code alone. A refused section must leave
// the GPU byte-identical; an accepted one must write back a section that reads again and
// writes identically.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/gp0_execute.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/video_timing.h"
#include "machine/seams/devices.h"
#include "gpu/sw/source_draw.h"
#include "gpu/source_wire.h"
#include "gpu/source_timed_fifo.h"
#include "gpu/widescreen_packets.h"
#include "machine/interrupts/frame_clock.h"

// What the section touches outside its own file; the rest of the GPU is not linked.
namespace psx::gpu {
GpuState g_gpu;
Depth24State g_d24;
SplitSeen split_seen() { return {}; }
void split_seen_restore(const SplitSeen&) {}
void exec_reset() {}
// The timed FIFO is not linked: a section saved with it on is refused.
int timed_fifo_block_write(PstWriter*) { return 0; }
int timed_fifo_block_read(const uint8_t*, int) { return 0; }
} // namespace psx::gpu
extern "C" {
int source_gpu_runtime_active(void) { return 0; }
uint32_t source_gpu_runtime_snapshot_bytes(void) { return 0; }
void source_gpu_runtime_snapshot_write(uint8_t*) {}
int source_gpu_runtime_snapshot_read(const uint8_t*, uint32_t size, int) { return size == 0; }
uint32_t sw_source_texture_snapshot_bytes(void) { return 0; }
int sw_source_texture_snapshot_write(uint8_t*) { return 0; }
int sw_source_texture_snapshot_read(const uint8_t*, uint32_t size, int) { return size == 0; }
int32_t g_doff_min_this, g_doff_max_this, g_doff_cnt_this, g_doff_min_last, g_doff_max_last, g_doff_cnt_last;
WsAnchorTag ws_screen_mask_tags[4096];
WsAnchorTag ws_reveal_clear_tags[4096];
WsRepeatTag ws_repeat_rect_tags[256];
WsRepeatTag ws_feedback_rect_tags[256];
void gr_set_draw_area(int, int, int, int) {}
void gr_set_dither(int) {}
void gr_set_mask_bits(int, int) {}
void gr_set_texture_window(uint32_t) {}
void gr_set_draw_offset(int, int) {}
void gr_set_semi_transparency(int, int) {}
void gr_vram_upload_set_open(int) {}
void ws_nw_sync_target(int) {}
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

// Mid-upload with a readback running, so a refused read has something to disturb.
void busy_gpu() {
    g_gpu = GpuState{};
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    busy_gpu();
    const Bytes before = written();
    // An exact-size copy so the sanitizer sees any read past the stated length.
    const Bytes exact(data, data + size);
    if (!gpu_snapshot_read(exact.empty() ? nullptr : exact.data(), (uint32_t)exact.size())) {
        if (written() != before) std::abort();
        return 0;
    }
    const Bytes once = written();
    if (!gpu_snapshot_read(once.data(), (uint32_t)once.size())) std::abort();
    if (written() != once) std::abort();
    return 0;
}
