/*
 * Runs the demo disc on the process's one machine and gathers what it printed, played and drew.
 * run() points the file-wide s_run at the caller's options and a local result, resets the machine,
 * brings up the devices, picks compiled or interpreted code and a BIOS backend, then hands control
 * to the scheduler. While that runs, control comes back through two hooks: on_vblank counts
 * frames, drains the SPU, scripts the pad and asks for the stop, and keep_cd_input copies CD
 * audio. Both write through s_run, so they are installed only around the scheduler call.
 * status_word and displayed_picture read guest memory and VRAM directly, so an on_frame callback
 * can use them too.
 */
#include "demo/runner/demo_runner.h"

#include <cstring>

#include "codegen/bios/bios_module.h"
#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "codegen/loader/overlay_loader.h"
#include "demo/demo_layout.h"
#include "devices/cdrom/cdrom.h"
#include "devices/console_devices.h"
#include "devices/mdec/mdec.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "gpu/display_state.h"
#include "gpu/gpu.h"
#include "gpu/gpu_ports.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/guest_tty.h"
#include "machine/memory/icache.h"

namespace vdz_demo {

namespace {

constexpr uint32_t kResetPc = 0xBFC00000u;
// Bit 22 of the MIPS status register (BEV): exceptions vector into the ROM until the BIOS clears
// it.
constexpr uint32_t kBootSr = 0x00400000u;

// The hooks take no user pointer, so they find their run here. options and result are borrowed and
// valid only while run() is on the stack.
struct Run {
    const RunOptions* options = nullptr;
    RunResult* result = nullptr;
    CPUState ctx{};
};
Run s_run;

// Catches the SPU up first, so the queue holds everything due by now, then pops until it is empty.
// Counts are stereo frames: 1024 frames fill the 2048 samples of block.
void keep_spu_output() {
    spu_catch_up();
    int16_t block[2 * 1024];
    for (;;) {
        const uint32_t n = spu_output_pop(block, 1024);
        if (n == 0) break;
        s_run.result->spu.insert(s_run.result->spu.end(), block, block + 2 * n);
    }
}

void keep_cd_input(const int16_t* frames, int32_t count) {
    if (count > 0) s_run.result->cd_input.insert(s_run.result->cd_input.end(), frames, frames + 2 * count);
}

// The frame count goes up first, so pad1 and on_frame see 1 at the first VBlank. value is passed
// through untouched.
uint64_t on_vblank(uint64_t value) {
    RunResult& r = *s_run.result;
    const RunOptions& o = *s_run.options;
    ++r.frames;
    keep_spu_output();
    // Latched once. The SPU was drained just above, so the count includes this VBlank's audio;
    // 1470 samples kept are 735 stereo frames.
    if (!r.title_running && status_word(DEMO_W_MAGIC) == DEMO_MAGIC) {
        r.title_running = true;
        r.spu_frames_before_title = r.spu.size() / 2;
    }
    const uint16_t held = o.pad1 ? o.pad1(r.frames) : 0;
    sio_set_pad_state(static_cast<uint16_t>(~held)); // the wire's buttons are active low
    if (o.on_frame) o.on_frame(r.frames);
    // With >= a budget of 0 still ends the run, at the first VBlank.
    if (r.frames >= o.frames) psx_request_return_to_lobby();
    return value;
}

void reset_machine(CPUState* ctx) {
    psx::syscalls_reset_for_tests();
    psx::scheduler_reset_for_tests();
    psx::bios_hle_ring_reset_for_tests();
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    psx_memory_reset();
    dirty_ram_reset_for_boot();
    psx_cycles_reset_for_boot();
    psx::dirty_ram_dispatch_reset_for_tests();
    psx::interrupts_set_exception_state(false, 0);
    psx_cpu_state_init(ctx);
    // Comes after the RAM size request is applied, since it takes the size in force.
    psx_icache_attach_ram(g_psx_ram, g_psx_ram_size);
    psx_icache_reset();
    // The bus and the interrupt code keep pointers into ctx from here on, so ctx has to be storage
    // that outlives the run; run() passes the one in the static s_run.
    memory_set_sr_ptr(&ctx->cop0[PSX_COP0_SR]);
    psx_irq_set_cause_ptr(&ctx->cop0[PSX_COP0_CAUSE]);
    g_interp_abort = {};
    psx_guest_tty_reset();
    psx::console_devices_attach();
}

// Start-up's device order: GPU and its video standard, DMA, MDEC, timers, interrupts, the
// serial port and its cards, the drive with the disc, then the SPU and its trace.
std::string bring_up_devices(const RunOptions& o) {
    gpu_init();
    gpu_set_power_on_video_mode(0);
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    if (o.source_gpu_runtime) source_gpu_runtime_init();
    sio_set_legacy_cfg(0);
    sio_set_pad_connected(0, 1);
    sio_set_pad_state(0xFFFF);
    // Named strings, because cards holds only their c_str() pointers and memcard_init_slots reads
    // them below.
    const std::string card1 = (o.card_dir / "card1.mcd").string(), card2 = (o.card_dir / "card2.mcd").string();
    const MemcardSlotConfig cards{card1.c_str(), 1, card2.c_str(), 0};
    memcard_set_extension_codec(nullptr, nullptr);
    memcard_init_slots(o.card_dir.c_str(), &cards);
    if (!memcard_is_present(0)) return "no memory card in slot 1 (" + card1 + ")";
    // A disc that fails to open is not reported here: the run goes on without one, and run() asks
    // cdrom_has_disc at the end.
    cdrom_init(o.disc.c_str());
    spu_shadow_set_enabled(0);
    spu_init();
    audio_trace_init();
    audio_trace_set_tap_rate(AUDIO_TAP_HOST, 44100);
    spu_set_output_gate(nullptr);
    return "";
}

std::string tty_text() {
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    const size_t n = psx_guest_tty_snapshot(buf.data(), buf.size(), &total);
    return std::string(buf.data(), n);
}

// What the BIOS said after its greeting: why nothing booted.
std::string bios_reasons(const std::string& text) {
    // Keeps the lines that start with the BIOS's prefix, except the greeting, joined by "; ". A
    // last line without a newline counts too: end becomes the text's size, and at then passes it
    // and ends the loop.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.rfind("openbios: ", 0) == 0 && line != "openbios: shell") out += (out.empty() ? "" : "; ") + line;
        at = end + 1;
    }
    return out.empty() ? "nothing" : out;
}

} // namespace

uint32_t status_word(uint32_t i) { return psx_read_word(DEMO_STATUS_ADDR + 4u * i); }

Picture displayed_picture() {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    Picture p;
    p.vram_x = info.vram_x;
    p.vram_y = info.vram_y;
    p.width = info.width;
    p.height = info.height;
    p.rgb.reserve(size_t(p.width) * p.height * 3);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            // Coordinates wrap at VRAM's 1024 x 512 edges: with vram_y 500, picture row 20 comes
            // from VRAM row 8.
            const uint16_t px = vram[((p.vram_y + y) & 511u) * 1024u + ((p.vram_x + x) & 1023u)];
            for (int shift : {0, 5, 10}) {
                const uint32_t c = (px >> shift) & 0x1Fu;
                // Widens 5 bits to 8 by repeating the top bits at the bottom, so full scale stays
                // full: 31 gives 255, 16 gives 132, 0 gives 0.
                p.rgb.push_back(static_cast<uint8_t>(c << 3 | c >> 2));
            }
        }
    return p;
}

RunResult run(const RunOptions& options) {
    RunResult result;
    s_run.options = &options;
    s_run.result = &result;
    CPUState& ctx = s_run.ctx;
    ctx = CPUState{};
    // However the run ends, the drive is empty again for whoever runs next.
    struct Cleanup {
        ~Cleanup() {
            cdrom_init("");
            // Drops the pointers to options and result before they dangle. It also clears ctx, so
            // the registers cannot be inspected after run() returns.
            s_run = {};
        }
    } cleanup;

    reset_machine(&ctx);
    if (const std::string why = bring_up_devices(options); !why.empty()) {
        result.failure = why;
        return result;
    }
    g_idle_skip_enabled = options.idle_skip ? 1 : 0;
    g_idle_skip_ext = 0;

    psx::overlay_loader_reset_for_tests();
    if (!options.shard_cache.empty()) {
        if (overlay_loader_init(options.shard_cache.c_str(), options.game_id.c_str(), options.config_hash) != 1) {
            result.failure =
                "the shard cache " + options.shard_cache.string() + " was not taken: " + overlay_loader_last_msg();
            return result;
        }
        overlay_loader_set_native_exec(1);
    } else {
        overlay_loader_set_native_exec(0);
    }

    // The ROM gets these bytes whichever backend is chosen below; a module replaces only the
    // backend.
    if (!psx::memory_load_bios_bytes(psx::openbios::image(), PSX_BIOS_SIZE)) {
        result.failure = "OpenBIOS did not load into the ROM";
        return result;
    }
    const PsxBiosBackend* bios = &psx_openbios_backend;
    if (!options.bios_module.empty()) {
        // Loaded once per process: the library stays mapped and registered.
        static std::string loaded_path;
        static const PsxBiosBackend* loaded = nullptr;
        if (loaded_path != options.bios_module.string()) {
            char msg[256] = "";
            loaded = psx_bios_module_load(options.bios_module.c_str(), msg, sizeof msg);
            // Remembered even when the load failed, so a later run with the same path does not try
            // again and ends at the check below, without the loader's message.
            loaded_path = options.bios_module.string();
            if (!loaded) {
                result.failure = std::string("the BIOS module did not load: ") + msg;
                return result;
            }
        }
        if (!loaded) {
            result.failure = "the BIOS module did not load: " + loaded_path;
            return result;
        }
        bios = loaded;
    }
    psx_bios_register(bios);
    psx_bios_activate(bios);
    psx_bios_hle_configure(0, 0);
    ctx.pc = kResetPc;
    ctx.cop0[PSX_COP0_SR] = kBootSr;

    gpu_set_vblank_callback(on_vblank);
    psx::cdrom_set_audio_tap(keep_cd_input);
    psx_scheduler_run(&ctx);
    psx::cdrom_set_audio_tap(nullptr);
    gpu_set_vblank_callback(nullptr);
    // Withdraws the stop that on_vblank requested, so that it does not carry over into the next
    // run.
    psx_clear_return_to_lobby();
    // Picks up the output made since the last VBlank.
    keep_spu_output();
    memcard_flush_all();
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &result.native_entries, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr);
    overlay_loader_set_native_exec(0);

    result.tty = tty_text();
    // The likeliest cause is tested first. With a disc and a budget of 60, a scheduler that
    // returned at frame 12 reports a BIOS stop, while reaching 60 reports that the title did not
    // start in time. The disc has to be asked about here, before Cleanup empties the drive.
    if (!result.title_running) {
        const std::string said = "; the BIOS said: " + bios_reasons(result.tty);
        if (!cdrom_has_disc())
            result.failure = "the disc did not open: " + options.disc.string() + said;
        else if (result.frames < options.frames)
            result.failure =
                "the title did not start: the BIOS stopped at frame " + std::to_string(result.frames) + said;
        else
            result.failure = "the title did not start within " + std::to_string(options.frames) + " frames" + said;
    }
    return result;
}

} // namespace vdz_demo
