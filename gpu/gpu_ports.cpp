// Bring-up of the GPU on the machine, its start-up and reset, the routing of GP0 words and
// the linked-list DMA hooks.
#include "gpu/gpu_ports.h"

#include <cstring>

#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_switches.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/source/source_dispatch_sink.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_timed_fifo.h"
#include "gpu/video_timing.h"
#include "gpu/vram_dirty.h"
#include "machine/clock/clock_units.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/dma/dma_ports.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/memory/io_ports.h"

using psx::gpu::g_gpu;

namespace {

// Marks the handling of a GP0 word for the execution-phase readers.
struct Gp0Phase {
    // The member initialiser runs before the constructor body, so the old phase is saved before 4
    // replaces it. The destructor puts it back on each return path of gpu_write_gp0, and nested
    // use unwinds correctly.
    int32_t saved = g_exec_phase;
    Gp0Phase() { g_exec_phase = 4; }
    ~Gp0Phase() { g_exec_phase = saved; }
};

void select_timed_model() {
    // The timed models are for runs compared against a recorded route: without one the
    // pacing has nothing to be checked against.
    struct Name {
        const char* text;
        uint32_t model;
    };
    static constexpr Name kModels[] = {{"octoshock-2.2.2-vram-upload", 1},
                                       {"octoshock-2.2.2-bounded-linked-list", 2},
                                       {"octoshock-2.2.2-bounded-quad", 3}};
    // Cleared first, so that an unset or empty switch leaves the timed FIFO off.
    g_gpu.fifo_enabled = 0;
    g_gpu.fifo_model = 0;
    const auto name = psx::switches::kGpuDmaModel.get();
    if (!name || name->empty()) return;
    uint32_t model = 0;
    for (const Name& m : kModels)
        if (*name == m.text) model = m.model;
    // An unknown name leaves model at 0 and halts, as does a known name without an input route
    // file, so a mistyped setting cannot quietly run untimed.
    if (model == 0 || !psx::switches::kInputRouteFile.get()) psx_fatal_halt("invalid source GPU configuration");
    g_gpu.fifo_enabled = 1;
    g_gpu.fifo_model = model;
}

} // namespace

extern "C" {

void gpu_set_power_on_video_mode(int pal) {
    // Stored twice on purpose: video_mode takes effect now, while power_on_pal survives
    // gpu_reset_state and lets gpu_init restore the standard.
    g_gpu.power_on_pal = g_gpu.video_mode = pal != 0;
    psx_video_timing_set_pal(pal != 0);
}

void gpu_init(void) {
    // Must come before gpu_reset_state, which carries the FIFO selection over into the fresh
    // state.
    select_timed_model();
    g_gpu.fifo_reserved_a = g_gpu.fifo_reserved_b = 0;
    psx::gpu::timed_fifo_clear();
    source_gpu_runtime_set_dispatch_sink(gpu_source_dispatch);
    g_gpu.list_node_rank = -1; // no linked list runs at start-up
    gr_source_texture_control(0, 0);
    gpu_reset_state(1);
    // The reset has just zeroed video_mode and set the timing to the non-PAL standard, so the
    // power-on choice is applied again afterwards, to both.
    g_gpu.video_mode = g_gpu.power_on_pal;
    psx_video_timing_set_pal(static_cast<int>(g_gpu.power_on_pal));
}

void gpu_reset_state(int clear_vram) {
    auto& g = g_gpu;
    if (clear_vram) {
        // This write goes straight to the array, so the dirty map is told separately that all of
        // VRAM changed. Clearing comes before gr_init, which is handed the same array.
        std::memset(vram, 0, sizeof vram);
        gpu_vram_dirty_mark_all();
    }
    gr_init(vram);
    psx::gpu::exec_reset();

    // Everything returns to zero but the power-on standard, the FIFO selection, the linked-list
    // rank, the GP1(05) start list, the status-poll count and the counters.
    psx::gpu::GpuState fresh{};
    fresh.power_on_pal = g.power_on_pal;
    fresh.fifo_enabled = g.fifo_enabled;
    fresh.fifo_model = g.fifo_model;
    fresh.list_node_rank = g.list_node_rank;
    std::memcpy(fresh.start_list, g.start_list, sizeof fresh.start_list);
    fresh.start_list_count = g.start_list_count;
    fresh.gpustat_reads = g.gpustat_reads;
    fresh.gp0_word_count = g.gp0_word_count;
    std::memcpy(fresh.opcode_counts, g.opcode_counts, sizeof fresh.opcode_counts);
    fresh.nop_count = g.nop_count;
    fresh.fill_count = g.fill_count;
    fresh.draw_count = g.draw_count;
    fresh.env_count = g.env_count;
    fresh.transfer_count = g.transfer_count;
    fresh.gp0_state = psx::gpu::kIdle;
    fresh.gp0_next_source_addr = fresh.gp0_cmd_source_addr = psx::gpu::kNoSource;
    fresh.polyline_source_addr = psx::gpu::kNoSource;
    fresh.display_disabled = 1;
    fresh.h_display_x1 = 0x200;
    fresh.h_display_x2 = 0xC00;
    fresh.v_display_y1 = 0x10;
    fresh.v_display_y2 = 0x100;
    // The whole state is replaced at once. A new GpuState field that must survive a reset has to
    // be copied into fresh above, or it is lost here.
    g = fresh;
    psx::gpu::timed_fifo_clear();
    // Matches the zeroed video_mode. A caller that wants the power-on standard has to set both
    // again, as gpu_init does.
    psx_video_timing_set_pal(0);
    psx::gpu::split_reset();

    gr_set_dither(0);
    psx::gpu::depth24_reset();
    gr_display_mode_changed();
}

void gpu_write_gp0(uint32_t word) {
    Gp0Phase phase;
    // The source runtime takes precedence over the timed FIFO, and a word goes to exactly one of
    // the three paths.
    if (source_gpu_runtime_active()) {
        source_gpu_runtime_gp0(word);
        return;
    }
    if (g_gpu.fifo_enabled) {
        psx::gpu::timed_fifo_push(word);
        return;
    }
    gpu_write_gp0_body(word);
}

// Applies to words written afterwards, so it has to be called before gpu_write_gp0, as
// gp0_port_write does.
void gpu_set_gp0_source(uint32_t source) { g_gpu.gp0_next_source_addr = source; }

int gpu_dma_walk_ready(void) {
    if (source_gpu_runtime_active()) return 1;
    return psx::gpu::timed_fifo_walk_ready();
}

uint32_t gpu_dma_vram_upload_words(void) { return g_gpu.vram_write_remaining; }

void gpu_ws_begin_linked_list(void) { g_gpu.list_node_rank = -1; }
void gpu_ws_end_linked_list(void) { g_gpu.list_node_rank = -1; }

void gpu_set_gp0_linked_list_node(uint32_t, uint32_t continuing) {
    // A nonzero second argument means more words of the node already counted. From -1, calls with
    // 0, 0 and 3 give ranks 0, 1 and 1.
    if (continuing == 0) ++g_gpu.list_node_rank;
}

// The rank is held in 16 bits, so a restored value must fit that range.
void gpu_ws_restore_linked_list_rank(int32_t rank) { g_gpu.list_node_rank = static_cast<int16_t>(rank); }

} // extern "C"

namespace {

// The pointer is kept, not a copy, so the hook table must stay alive until it is replaced or set
// to null.
const psx::GpuDmaPortHooks* s_dma_hooks = nullptr;

void dma_write_gp0(uint32_t word) {
    // Each forwarder checks the table and its own member, so a table may override some calls and
    // leave the others to the GPU.
    if (s_dma_hooks && s_dma_hooks->write_gp0)
        s_dma_hooks->write_gp0(word);
    else
        gpu_write_gp0(word);
}
uint32_t dma_read_gpuread() {
    if (s_dma_hooks && s_dma_hooks->read_gpuread) return s_dma_hooks->read_gpuread();
    return gpu_read_gpuread();
}
// Under the cycle-timed model the words go to its own FIFO: the DMA controller feeds it only
// while the model says it may, and waits for the model's next due point otherwise.
int dma_queue_has_space() {
    if (s_dma_hooks && s_dma_hooks->queue_has_space) return s_dma_hooks->queue_has_space();
    if (source_gpu_runtime_active()) return source_gpu_runtime_ready() == 1;
    return gpu_queue_has_space();
}
uint32_t dma_queue_cycles_to_event() {
    if (s_dma_hooks && s_dma_hooks->queue_cycles_to_event) return s_dma_hooks->queue_cycles_to_event();
    if (source_gpu_runtime_active()) {
        const uint32_t d = source_gpu_runtime_cycles_to_event();
        // A due point of zero is reported as one cycle, so the DMA side always gets a wait that
        // moves time forward.
        return d == 0 ? 1u : d;
    }
    return gpu_queue_cycles_to_event();
}
void dma_linked_list_node(uint32_t node_addr, uint32_t words) {
    if (s_dma_hooks && s_dma_hooks->set_gp0_linked_list_node)
        s_dma_hooks->set_gp0_linked_list_node(node_addr, words);
    else
        gpu_set_gp0_linked_list_node(node_addr, words);
}

void gp0_port_write(uint32_t, uint32_t value) {
    // The source is set first so that it is in place when the word is handled.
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
// The enhancement's linked-list bookkeeping is looked up at each call: its table is
// filled as the program starts, after this port is made.
void ws_prepass_linked_list(uint32_t start) { psx::gpu_enhance_seams.gpu_ws_prepass_linked_list(start); }
void ws_validate_linked_list_header(uint32_t node, uint32_t header) {
    psx::gpu_enhance_seams.gpu_ws_validate_linked_list_header(node, header);
}
void ws_validate_linked_list_node(uint32_t node, uint32_t words) {
    psx::gpu_enhance_seams.gpu_ws_validate_linked_list_node(node, words);
}
// The entries are positional, so their order must follow the members of DmaGpuPort; two functions
// of the same type could be swapped without a compile error.
const psx::DmaGpuPort kDmaPort{dma_write_gp0,
                               gpu_set_gp0_source,
                               dma_read_gpuread,
                               dma_queue_has_space,
                               dma_queue_cycles_to_event,
                               dma_linked_list_node,
                               gpu_ws_begin_linked_list,
                               gpu_ws_end_linked_list,
                               gpu_ws_restore_linked_list_rank,
                               ws_prepass_linked_list,
                               ws_validate_linked_list_header,
                               ws_validate_linked_list_node,
                               gpu_dma_source_ll_ready,
                               gpu_dma_vram_upload_words};
void model_advance(uint32_t) { source_gpu_runtime_advance(); }
void queue_advance(uint32_t) { gpu_queue_service(); }

} // namespace

// Null gives every call back to the GPU.
void psx::gpu_set_dma_port_hooks(const GpuDmaPortHooks* hooks) { s_dma_hooks = hooks; }

void psx::gpu_attach() {
    gpu_fill_machine_seams();
    io_attach(kGp0Window);
    io_attach(kGp1Window);
    // The DMA side receives the address of a constant with static lifetime, so it stays valid for
    // the whole run.
    dma_attach_gpu(&kDmaPort);
    // The clock gets the model's own distance to its next event, without the one-cycle minimum
    // that dma_queue_cycles_to_event applies.
    clock_attach(ClockSlot::GpuModel, {model_advance, source_gpu_runtime_cycles_to_event, nullptr});
    clock_attach(ClockSlot::GpuQueue, {queue_advance, gpu_queue_cycles_to_event, nullptr});
    // The renderer start-up chose before the devices attach stays chosen.
    gpu_init();
}
