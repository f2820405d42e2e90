/*
 * Boots the demo title in a chosen disc and code mode and gathers what the tests compare:
 * pictures, status words, I/O writes, idle skips, sound and the saved card. Each combination runs
 * once per process, on first request, and later requests share that result. During a run a pad
 * callback, a frame callback and an I/O trace hook all fill the same Observed; the rest is
 * collected once the run has returned. Hooks, environment variables and counters are process-wide,
 * so runs must not overlap.
 */
#include "demo_observer.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "codegen/loader/overlay_loader.h"
#include "config/game_config.h"
#include "demo/demo_layout.h"
#include "devices/mdec/mdec_switches.h"
#include "gpu/seams/devices.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/io_dispatch.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/debug.h"
#include "support/temp_dir.h"

namespace demo_test {

// A file that cannot be opened gives an empty vector, not an error; callers check the size.
std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reduces each 8-bit channel to the 5 bits of a 15-bit pixel, so 255 becomes 31 and 8 to 15 all
// become 1. The point must lie inside the picture.
Rgb5 pixel(const vdz_demo::Picture& p, int x, int y) {
    const size_t i = (size_t(y) * p.width + size_t(x)) * 3;
    return {p.rgb[i] >> 3, p.rgb[i + 1] >> 3, p.rgb[i + 2] >> 3};
}

namespace {

// This point is sampled at every frame as the background colour, so nothing else may be drawn over
// it.
constexpr int kBackgroundX = 310, kBackgroundY = 6;

// The machine's trace point for I/O writes, taken for the run that is being observed.
Observed* s_io_watch = nullptr;
// The digest depends on the order of writes and on the cycle of each, so the same write one cycle
// later changes it. Needs s_io_watch to be set.
void note_io_write(uint32_t addr, uint32_t value, uint32_t width) {
    uint64_t& h = s_io_watch->io_write_digest;
    for (uint64_t v : {psx_get_cycle_count(), uint64_t(addr), uint64_t(value), uint64_t(width)})
        h = (h ^ v) * 0x100000001B3ull; // FNV-1a over whole words
    ++s_io_watch->io_writes;
}

Observed make(Disc disc, Code code) {
    Observed o;
    const auto cfg = VAVAdadizV4::load_game_config(fs::path(VDZ_DEMO_DIR) / "game.toml");
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt;
    opt.disc = disc == Disc::Cue ? cfg.discs.at(0) : fs::path(VDZ_DEMO_DISC_DIR) / "demo.chd";
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    opt.idle_skip = code != Code::NativeNoIdleSkip && cfg.runtime.idle_skip;
    if (code != Code::Interpreted) {
        opt.shard_cache = cfg.out_dir;
        opt.game_id = cfg.id;
        opt.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    }
#ifdef VDZ_OPENBIOS_MODULE
    if (code == Code::NativeBiosModule) opt.bios_module = VDZ_OPENBIOS_MODULE;
#endif
    // The press follows the title, whose boot takes a different time in each run.
    opt.pad1 = [&o](int frame) -> uint16_t {
        // Latches once, when the next title frame would reach kPressTitleFrame; from then on the
        // button stays held to the end of the run.
        if (!o.press_frame && !o.title_frame_at.empty() && o.title_frame_at.back() + 1 >= kPressTitleFrame)
            o.press_frame = frame;
        return o.press_frame && frame >= o.press_frame ? DEMO_PRESS_BUTTON : 0;
    };
    // Holds the skip count plus one, so that zero can mean the title has not been seen yet. A
    // count of 7 at the start is kept as 8, and 50 at the end gives 50 - (8 - 1) = 43 title skips.
    uint64_t skips_at_title = 0;
    // These counters are not reset here, so the boot's share is taken as a difference from their
    // values before the run.
    const uint64_t skipped_before = g_idle_skip_cycles, interpreted_before = g_dirty_ram_insns_run,
                   io_before = g_mmio_access_count;
    opt.on_frame = [&](int frame) {
        if (!skips_at_title && vdz_demo::status_word(DEMO_W_MAGIC) == DEMO_MAGIC) {
            skips_at_title = g_idle_skip_count + 1;
            o.boot_frames = frame;
            o.boot_cycles = psx_get_cycle_count();
            o.boot_skipped_cycles = g_idle_skip_cycles - skipped_before;
            o.boot_interpreted = g_dirty_ram_insns_run - interpreted_before;
            o.boot_io = g_mmio_access_count - io_before;
        }
        vdz_demo::Picture p = vdz_demo::displayed_picture();
        o.origin_y.push_back(p.vram_y);
        const Rgb5 bg = pixel(p, kBackgroundX, kBackgroundY);
        o.background_at.insert(o.background_at.end(), {uint8_t(bg.r), uint8_t(bg.g), uint8_t(bg.b)});
        int shown = 0;
        // The display origin tells which of the two buffers is on screen; its record holds the
        // number of the title frame shown. Any other origin counts as no title frame, recorded as
        // 0.
        const uint32_t buffer = p.vram_y / DEMO_H;
        const uint32_t base = DEMO_W_BUFFERS + buffer * DEMO_BUF_WORDS;
        if (vdz_demo::status_word(DEMO_W_MAGIC) == DEMO_MAGIC && buffer < 2) {
            shown = int(vdz_demo::status_word(base + DEMO_B_FRAME));
            if (shown) o.by_title_frame[uint32_t(shown)] = p.rgb;
        }
        // Pushed on every call, even before the title starts, so index i is the same VBlank in
        // each of these lists; background_at holds three entries per VBlank.
        o.title_frame_at.push_back(shown);
        o.phase_at.push_back(vdz_demo::status_word(DEMO_W_PHASE));
        o.frame_at.push_back(vdz_demo::status_word(DEMO_W_FRAME));
        o.mdec_at.push_back(mdec_recently_active(1) != 0);
        // Only a run that reaches kFrames fills these, so an early end leaves status empty. The
        // picture is moved out last, after its final use.
        if (frame == kFrames) {
            for (uint32_t i = 0; i < DEMO_BUF_WORDS; ++i) o.record.push_back(vdz_demo::status_word(base + i));
            for (uint32_t i = 0; i < DEMO_W_BUFFERS; ++i) o.status.push_back(vdz_demo::status_word(i));
            o.last = std::move(p);
        }
    };
    // The SPU's source voice model comes with a bounded GPU model; the DMA's bounded list
    // admits the demo's drawing only with the cycle-timed GPU, so the quad model runs.
    if (code == Code::NativeBoundedModel) {
        setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "", 1);
        opt.source_gpu_runtime = true;
    }
    // The model switch keeps the value it first read: it reads again on both sides of the run.
    if (code == Code::NativeMdecReference) {
        setenv("PSX_MDEC_SOURCE_MODEL", "octoshock-2.3", 1);
        psx::switches::kMdecSourceModel.reset();
    }
    const auto io_trace = psx::machine_debug_seams.debug_server_trace_mmio_write;
    o.io_write_digest = 0xCBF29CE484222325ull;
    // Set before the hook goes in and cleared after it comes out, because note_io_write
    // dereferences it unchecked.
    s_io_watch = &o;
    psx::machine_debug_seams.debug_server_trace_mmio_write = note_io_write;
    o.result = vdz_demo::run(opt);
    psx::machine_debug_seams.debug_server_trace_mmio_write = io_trace;
    s_io_watch = nullptr;
    if (code == Code::NativeMdecReference) {
        unsetenv("PSX_MDEC_SOURCE_MODEL");
        psx::switches::kMdecSourceModel.reset();
    }
    unsetenv("PSX_GPU_DMA_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FIELD_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FILE");
    if (skips_at_title) o.title_idle_skips = g_idle_skip_count - (skips_at_title - 1);
    o.last_idle_skip_pc = g_idle_skip_last_pc;
    o.last_idle_skip_quantum = g_idle_skip_last_quantum;
    const std::vector<uint8_t> exe = read_file(VDZ_DEMO_EXE);
    // The 32-bit word at 0x10 of a PS-X EXE header is its entry address.
    if (exe.size() > 0x14) o.entry_is_candidate = overlay_loader_is_candidate(psx::le::get32(&exe[0x10])) != 0;
    o.card = read_file(cards.path() / "card1.mcd");
    for (const auto& e : fs::directory_iterator(cards.path())) o.card_dir_files.push_back(e.path().filename());
    return o;
}

} // namespace

// The map owns each result through a pointer, so returned references stay valid as more runs are
// added.
const Observed& observed(Disc disc, Code code) {
    static std::map<std::pair<Disc, Code>, std::unique_ptr<Observed>> runs;
    auto& slot = runs[{disc, code}];
    if (!slot) slot = std::make_unique<Observed>(make(disc, code));
    return *slot;
}

} // namespace demo_test
