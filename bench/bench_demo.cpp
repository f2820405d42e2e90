// The demo title headless from its cue, booted by OpenBIOS: emulated frames per host
// second and the ratio to the console's 60 Hz, with idle skip on; the title's code
// compiled (native) or interpreted, OpenBIOS bundled (its kernel interpreted) or as a
// native module, native with idle skip off, and native through the OpenGL renderer (Mesa's
// llvmpipe over surfaceless EGL, 1x, direct: no render thread) beside the software
// rasteriser of the first run, drawing only or also presenting the displayed buffer at each
// VBlank as a player's window does (that present makes llvmpipe draw the frame, which
// drawing alone leaves queued until its scene fills). The _tcc runs take the title's code
// built by tcc (the cache's tcc tier) instead of its gcc shards; the _pgxp runs turn precise
// geometry on at the first VBlank, the _pgxp_gcc one with gcc's tracked copies instead of
// tcc's (the companion command's choice when tcc is at hand). title_ counters leave out
// the boot (BIOS, disc reads, card save); first_frame_cpu_s is the CPU time from the start
// of a run (machine set-up included) to its first VBlank.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <functional>

#include "config/game_config.h"
#ifdef VDZ_BENCH_OPENGL
#include "gl_egl_driver.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#endif
#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/io_dispatch.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 600;

// A shard cache to run instead of the title's (empty: the title's own).
fs::path g_shard_cache;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_Demo(benchmark::State& state, bool native, bool idle_skip, bool bios_module, bool boot_only = false,
             const std::function<void()>& at_vblank = {}) {
    const auto cfg = VAVAdadizV4::load_game_config(fs::path(VDZ_DEMO_DIR) / "game.toml");
    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt;
    opt.disc = cfg.discs.at(0);
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    opt.idle_skip = idle_skip;
#ifdef VDZ_OPENBIOS_MODULE
    if (bios_module) opt.bios_module = VDZ_OPENBIOS_MODULE;
#else
    if (bios_module) {
        state.SkipWithError("no OpenBIOS module in this build");
        return;
    }
#endif
    if (native) {
        opt.shard_cache = g_shard_cache.empty() ? fs::path(cfg.out_dir) : g_shard_cache;
        opt.game_id = cfg.id;
        opt.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    }
    // Frames once the title runs, apart from the boot (BIOS, disc reads, card save).
    using Clock = std::chrono::steady_clock;
    Clock::time_point title_start;
    int title_frame = 0;
    double run_cpu_start = 0, first_frame_cpu = 0, boot_cpu = 0;
    int64_t boot_frames = 0;
    // Guest work of the boot: cycles, interpreted instructions, I/O accesses, cycles skipped.
    uint64_t base_insns = 0, base_io = 0, base_skipped = 0;
    double boot_cycles = 0, boot_insns = 0, boot_io = 0, boot_skipped = 0;
    opt.on_frame = [&](int frame) {
        if (at_vblank) at_vblank();
        if (frame == 1) first_frame_cpu += process_cpu_seconds() - run_cpu_start;
        if (!title_frame && vdz_demo::status_word(DEMO_W_MAGIC) == DEMO_MAGIC) {
            title_frame = frame;
            title_start = Clock::now();
            boot_cpu += process_cpu_seconds() - run_cpu_start;
            boot_frames += frame;
            boot_cycles += double(psx_get_cycle_count());
            boot_insns += double(g_dirty_ram_insns_run - base_insns);
            boot_io += double(g_mmio_access_count - base_io);
            boot_skipped += double(g_idle_skip_cycles - base_skipped);
            if (boot_only) psx_request_return_to_lobby();
        }
    };
    int64_t frames = 0, steady_frames = 0;
    double steady_seconds = 0;
    for (auto _ : state) {
        title_frame = 0;
        base_insns = g_dirty_ram_insns_run;
        base_io = g_mmio_access_count;
        base_skipped = g_idle_skip_cycles;
        run_cpu_start = process_cpu_seconds();
        const vdz_demo::RunResult r = vdz_demo::run(opt);
        if (!r.failure.empty()) {
            state.SkipWithError(r.failure.c_str());
            return;
        }
        frames += r.frames;
        steady_frames += r.frames - title_frame;
        steady_seconds += std::chrono::duration<double>(Clock::now() - title_start).count();
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["times_60hz"] = benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate);
    state.counters["title_frames_per_s"] = double(steady_frames) / steady_seconds;
    state.counters["title_times_60hz"] = double(steady_frames) / steady_seconds / 60.0;
    state.counters["first_frame_cpu_s"] = first_frame_cpu / double(state.iterations());
    // The boot alone: frames until the title's own code runs, and their CPU time.
    state.counters["boot_frames"] = double(boot_frames) / double(state.iterations());
    state.counters["boot_cpu_s"] = boot_cpu / double(state.iterations());
    state.counters["boot_times_60hz"] = double(boot_frames) / 60.0 / boot_cpu;
    const double runs = double(state.iterations());
    state.counters["boot_guest_cycles"] = boot_cycles / runs;
    state.counters["boot_interpreted_insns"] = boot_insns / runs;
    state.counters["boot_io_accesses"] = boot_io / runs;
    state.counters["boot_idle_skipped_cycles"] = boot_skipped / runs;
}

BENCHMARK_CAPTURE(BM_Demo, native_idle_skip, true, true, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Demo, native_idle_skip_bios_module, true, true, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Demo, interpreted_idle_skip, false, true, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Demo, native_no_idle_skip, true, false, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The title's shards with their companions of PGXP-tracked copies, as a player's cache holds
// them once geometry correction has been on: built once per process, in a copy. The companion
// command builds them with tcc when one is at hand; gcc builds them (at -Og) for the _gcc run.
const fs::path& shards_with_companions(std::string* error, bool gcc = false) {
    static vdz_test::TempDir dir;
    static bool built[2] = {false, false};
    static const fs::path caches[2] = {dir.path() / "shards", dir.path() / "shards_gcc"};
    const fs::path& cache = caches[gcc];
    if (built[gcc]) return cache;
    const auto cfg = VAVAdadizV4::load_game_config(fs::path(VDZ_DEMO_DIR) / "game.toml");
    fs::copy(cfg.out_dir, cache, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".so" || name.size() != 20) continue; // the shards, "<base>_<crc>.so"
        std::vector<std::string> argv = {"python3", "-m", "tools.ravedailer", "companion", e.path().string(),
                                         "--include", VDZ_SOURCE_DIR};
        if (gcc) argv.insert(argv.end(), {"--compiler", "gcc"});
        auto r = vdz_test::run_child(argv, {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
        if (r.exit_status != 0) *error = "companion build failed: " + r.out + r.err;
    }
    built[gcc] = true;
    return cache;
}

// Precise geometry on from the first VBlank, as geometry correction turns it on: the compiled
// code's tracked copies (their companions already built) and the interpreter's hooks.
void BM_DemoPgxp(benchmark::State& state, bool native, bool gcc_companion = false) {
    std::string error;
    if (native) g_shard_cache = shards_with_companions(&error, gcc_companion);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    BM_Demo(state, native, true, false, false, [] {
        if (!pgxp_enabled()) pgxp_set_enabled(1);
    });
    g_shard_cache.clear();
    pgxp_set_enabled(0);
}
BENCHMARK_CAPTURE(BM_DemoPgxp, native, true)
    ->Name("BM_Demo/native_idle_skip_pgxp")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DemoPgxp, native_gcc, true, true)
    ->Name("BM_Demo/native_idle_skip_pgxp_gcc")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DemoPgxp, interpreted, false)
    ->Name("BM_Demo/interpreted_idle_skip_pgxp")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
// The title's code built by tcc alone, as the cache's tcc tier holds it: built once per process.
const fs::path& tcc_shards(std::string* error) {
    static vdz_test::TempDir dir;
    static bool built = false;
    static std::string failure;
    static const fs::path cache = dir.path() / "shards";
    if (!built) {
        built = true;
        const fs::path demo = VDZ_DEMO_DIR;
        const auto r = vdz_test::run_child(
            {"python3", "-m", "tools.ravedailer", "generate", (demo / "demo.exe").string(), "--out", cache.string(),
             "--config", (demo / "game.toml").string(), "--include", VDZ_SOURCE_DIR, "--compiler", "tcc"},
            {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1",
             std::string("VDZ_CONFIG_HASH_TOOL=") + VDZ_CONFIG_HASH_TOOL});
        if (r.exit_status != 0) failure = "tcc build failed: " + r.out + r.err;
    }
    *error = failure;
    return cache;
}

void BM_DemoTcc(benchmark::State& state, bool idle_skip) {
    std::string error;
    g_shard_cache = tcc_shards(&error);
    if (error.empty())
        BM_Demo(state, true, idle_skip, false);
    else
        state.SkipWithError(error.c_str());
    g_shard_cache.clear();
}
BENCHMARK_CAPTURE(BM_DemoTcc, idle_skip, true)
    ->Name("BM_Demo/native_idle_skip_tcc")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DemoTcc, no_idle_skip, false)
    ->Name("BM_Demo/native_no_idle_skip_tcc")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Reset to the title's first running frame only: the boot (for profiles of it).
BENCHMARK_CAPTURE(BM_Demo, native_idle_skip_boot, true, true, false, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#ifdef VDZ_BENCH_OPENGL
// The same run as native_idle_skip with the OpenGL backend drawing every frame, and with
// present on also putting the displayed buffer on the (pbuffer) window at each VBlank.
void BM_DemoOpenGL(benchmark::State& state, bool present) {
    if (!egl_test::install()) {
        state.SkipWithError(egl_test::why().c_str());
        return;
    }
    if (gl_renderer_init_context(egl_test::window()) != 1) {
        egl_test::uninstall();
        state.SkipWithError("no OpenGL context");
        return;
    }
    gr_set_backend(GR_BACKEND_OPENGL);
    const auto show = [] {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        gl_renderer_present_vram(static_cast<int>(d.vram_x), static_cast<int>(d.vram_y), static_cast<int>(d.width),
                                 static_cast<int>(d.height), 0, 0);
    };
    BM_Demo(state, true, true, false, false, present ? std::function<void()>(show) : std::function<void()>());
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gl_renderer_shutdown();
    egl_test::uninstall();
}
BENCHMARK_CAPTURE(BM_DemoOpenGL, opengl, false)
    ->Name("BM_Demo/native_idle_skip_opengl")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_DemoOpenGL, opengl_present, true)
    ->Name("BM_Demo/native_idle_skip_opengl_present")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
#endif

} // namespace
