// Every C guest program three ways in one process: translated by the generator and
// loaded from the shard cache (native), interpreted, and the same C compiled for the
// host (host_c). Each reports guest_insns_per_s over the instruction count of one
// interpreted run, so native / host_c is the compiled code's distance from the host
// compiler and native / interpreted the dispatch's gain. native_no_hooks runs shards built
// without the precise-geometry hooks: native / native_no_hooks is what the hooks cost
// while PGXP is off, and native_no_gates shards built without the block-start slice gate and
// the lockstep calls: native / native_no_gates is what those cost while their switches are off.
// interpreted_full runs every instruction through the full interpreter (no predecoded
// pages): interpreted / interpreted_full is what the decoded pages gain. native_pgxp and
// interpreted_pgxp run with precise geometry on: the compiled code's tracked copies against
// the interpreter's own hooks. interpreted_alone interprets with no library loaded at all: the
// interpreted modes above keep the shard cache loaded with native execution off, so each of
// their dispatches still looks the compiled code up and counts what would have run.
// recursion_O2 also runs from shards whose game.toml lists fib's entry for the mods' entry
// hooks: native_entry_listed with no hook installed (native / native_entry_listed is what the
// listed entry's gate test costs), native_entry_hooked with one plugin entry hook on fib that
// lets each call run (entry_calls counts them: native_entry_hooked less native_entry_listed,
// over entry_calls, is one installed hook's cost per call; bench/native_host_insns.py
// --entry-hook counts it in host instructions).
// VDZ_BENCH_COMPILER=tcc builds every shard with tcc (the cache's tcc tier) instead of gcc.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/gte/pgxp_queries.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

struct Fixture {
    std::unique_ptr<vdz_test::TempDir> cache;
    std::unique_ptr<vdz_test::TempDir> cache_no_hooks;
    std::unique_ptr<vdz_test::TempDir> cache_no_gates;
    // Shards generated with fib's entry listed for the mods (recursion_O2 only).
    std::unique_ptr<vdz_test::TempDir> cache_entry;
    uint32_t entry_func = 0, entry_config_hash = 0;
    bool ready = false;
    uint64_t guest_insns = 0; // one interpreted run
};

// The generator and the headers its code includes: this tree's, or another root a measurement
// prepared (VDZ_BENCH_SOURCE_DIR; native_host_insns.py --untimed).
const std::string kSourceDir = [] {
    const char* other = std::getenv("VDZ_BENCH_SOURCE_DIR");
    return std::string(other && *other ? other : VDZ_SOURCE_DIR);
}();

const std::vector<std::string> kPythonEnv = {"PYTHONPATH=" + kSourceDir, "PYTHONDONTWRITEBYTECODE=1",
                                             std::string("VDZ_CONFIG_HASH_TOOL=") + VDZ_CONFIG_HASH_TOOL};

// The generator's command line: the shards built by the compiler VDZ_BENCH_COMPILER names.
std::vector<std::string> generate_argv(std::vector<std::string> argv) {
    const char* compiler = std::getenv("VDZ_BENCH_COMPILER");
    if (compiler && *compiler) argv.insert(argv.end(), {"--compiler", compiler});
    return argv;
}

// fib's address from the program's ELF (the demo's site filler reads it), a game.toml that
// lists it for the mods' entry hooks, its configuration hash, and the shards made with it.
bool generate_with_listed_entry(const GuestProgramInfo& prog, Fixture& f) {
    f.cache_entry = std::make_unique<vdz_test::TempDir>();
    std::string elf = prog.exe_path;
    elf.replace(elf.size() - 4, 4, ".elf");
    const std::string dir = f.cache_entry->path().string();
    std::ofstream(dir + "/game.toml.in") << "[game]\nname = \"bench\"\nexe = \"" << prog.exe_path
                                         << "\"\n[ravedailer]\nseeds = \"seeds.toml\"\n"
                                            "mod_function_entry_funcs = [\"{{fib}}\"]\n";
    const std::string toml = dir + "/game.toml";
    if (vdz_test::run_child({"python3", kSourceDir + "/tools/demo/fill_demo_sites.py", "--elf", elf,
                             "--in", dir + "/game.toml.in", "--out", toml, "--symbols", dir + "/sites.txt"},
                            kPythonEnv)
            .exit_status != 0)
        return false;
    unsigned fib = 0;
    if (std::FILE* in = std::fopen((dir + "/sites.txt").c_str(), "r")) {
        if (std::fscanf(in, "fib 0x%x", &fib) != 1) fib = 0;
        std::fclose(in);
    }
    const auto hash = vdz_test::run_child({"python3", "-m", "tools.ravedailer.config_hash", toml}, kPythonEnv);
    if (fib == 0 || hash.exit_status != 0) return false;
    f.entry_func = fib;
    f.entry_config_hash = uint32_t(std::stoul(hash.out, nullptr, 16));
    return vdz_test::run_child(generate_argv({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out",
                                              dir + "/cache", "--game-id", "bench", "--include", kSourceDir,
                                              "--config", toml}),
                               kPythonEnv)
               .exit_status == 0;
}

// One plugin's entry hook on fib, committed as a plan's plugins are; it lets each call run.
uint64_t s_entry_calls = 0;
void count_entry(CPUState*, uint32_t) { ++s_entry_calls; }

void install_entry_hook(uint32_t func, bool on) {
    using namespace VAVAdadizV4;
    RuntimeMods& rt = runtime_mods();
    clear_active_plugin_tables();
    mod_clear_plugins_for_tests();
    rt.plan = ModResolution{};
    rt.initialised = on;
    if (!on) return;
    rt.plan.ok = true;
    ModResolution::Plugin plugin;
    plugin.plugin_id = "bench.entry";
    rt.plan.plugins.push_back(plugin);
    mod_register_function_entry_plugin("bench.entry", func, count_entry);
    mod_runtime_activate_plugins();
}

Fixture& fixture(const GuestProgramInfo& prog) {
    static std::map<std::string, Fixture> all;
    Fixture& f = all[prog.name];
    if (f.cache) return f;
    f.cache = std::make_unique<vdz_test::TempDir>();
    auto gen = vdz_test::run_child(
        generate_argv({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out", f.cache->path().string(),
                       "--game-id", "bench", "--include", kSourceDir, "--tracked", "now"}),
        {"PYTHONPATH=" + kSourceDir, "PYTHONDONTWRITEBYTECODE=1"});
    if (gen.exit_status != 0) return f;
    f.cache_no_hooks = std::make_unique<vdz_test::TempDir>();
    auto plain = vdz_test::run_child(
        generate_argv({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out",
                       f.cache_no_hooks->path().string(), "--game-id", "bench", "--include", kSourceDir,
                       "--no-pgxp-hooks"}),
        {"PYTHONPATH=" + kSourceDir, "PYTHONDONTWRITEBYTECODE=1"});
    if (plain.exit_status != 0) return f;
    f.cache_no_gates = std::make_unique<vdz_test::TempDir>();
    auto ungated = vdz_test::run_child(
        generate_argv({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out",
                       f.cache_no_gates->path().string(), "--game-id", "bench", "--include", kSourceDir,
                       "--no-gate-calls"}),
        {"PYTHONPATH=" + kSourceDir, "PYTHONDONTWRITEBYTECODE=1"});
    if (ungated.exit_status != 0) return f;
    if (std::string(prog.name) == "recursion_O2" && !generate_with_listed_entry(prog, f)) return f;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    overlay_loader_set_native_exec(0);
    vdz_test::LoadedExe exe;
    if (!vdz_test::load_psx_exe(prog.exe_path, &exe).empty()) return f;
    const uint64_t before = g_dirty_ram_insns_run;
    vdz_test::run_guest(&ctx, exe.entry);
    f.guest_insns = g_dirty_ram_insns_run - before;
    f.ready = f.guest_insns != 0;
    return f;
}

void BM_Guest(benchmark::State& state, const char* name, int mode) {
    const GuestProgramInfo* prog = vdz_find_guest_program(name);
    if (!prog) {
        state.SkipWithError("no such guest program");
        return;
    }
    Fixture& f = fixture(*prog);
    if (!f.ready) {
        state.SkipWithError("could not generate the shard or interpret the program");
        return;
    }
    if (mode == 2) {
        uint32_t sink = 0;
        for (auto _ : state) {
            std::memset(vdz_guest_host_out, 0, sizeof vdz_guest_host_out);
            sink += prog->host_reference();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sink);
    } else {
        psx::overlay_loader_reset_for_tests();
        const bool entry_listed = mode == 9 || mode == 10;
        if (entry_listed && !f.cache_entry) {
            state.SkipWithError("no shards with a listed entry for this program");
            return;
        }
        const std::string cache = entry_listed ? f.cache_entry->path().string() + "/cache"
                                  : mode == 3  ? f.cache_no_hooks->path().string()
                                  : mode == 4  ? f.cache_no_gates->path().string()
                                               : f.cache->path().string();
        if (mode != 8 &&
            overlay_loader_init(cache.c_str(), "bench", entry_listed ? f.entry_config_hash : 0) != 1) {
            state.SkipWithError("loader did not take the shard cache");
            return;
        }
        install_entry_hook(f.entry_func, mode == 10);
        s_entry_calls = 0;
        const bool interpreted = mode == 1 || mode == 5 || mode == 7 || mode == 8;
        const bool pgxp = mode == 6 || mode == 7;
        overlay_loader_set_native_exec(interpreted ? 0 : 1);
        const bool predecoded = psx::predecode_enabled();
        psx::predecode_set_enabled(mode != 5);
        CPUState ctx;
        uint64_t cycles = 0, direct = 0, dispatched = 0;
        for (auto _ : state) {
            state.PauseTiming();
            vdz_test::reset_machine(&ctx);
            vdz_test::LoadedExe exe;
            vdz_test::load_psx_exe(prog->exe_path, &exe);
            if (pgxp) pgxp_set_enabled(1);
            const uint64_t start = psx_get_cycle_count();
            uint64_t direct0 = 0, dispatched0 = 0;
            overlay_loader_direct_call_counts(&direct0, &dispatched0);
            state.ResumeTiming();
            vdz_test::run_guest(&ctx, exe.entry);
            cycles = psx_get_cycle_count() - start;
            overlay_loader_direct_call_counts(&direct, &dispatched);
            direct -= direct0;
            dispatched -= dispatched0;
        }
        if (pgxp) pgxp_set_enabled(0);
        psx::predecode_set_enabled(predecoded);
        if (mode == 10) {
            // Entry hook calls per run.
            state.counters["entry_calls"] = benchmark::Counter(double(s_entry_calls) / double(state.iterations()));
            install_entry_hook(0, false);
        }
        // Guest cycles one run charged: native and interpreted should agree.
        state.counters["guest_cycles"] = benchmark::Counter((double)cycles);
        // Calls of compiled code within its library, per run: made directly, or through the dispatch.
        state.counters["direct_calls"] = benchmark::Counter((double)direct);
        state.counters["dispatched_calls"] = benchmark::Counter((double)dispatched);
    }
    state.counters["guest_insns"] = benchmark::Counter((double)f.guest_insns);
    state.counters["guest_insns_per_s"] =
        benchmark::Counter((double)f.guest_insns * state.iterations(), benchmark::Counter::kIsRate);
}

void register_all() {
    static const char* const kPrograms[] = {"cpu_mix_O2", "arith_O2", "memory_O2", "recursion_O2", "sort_O2", "crc_O2"};
    static const char* const kModes[] = {"native",          "interpreted",      "host_c",      "native_no_hooks",
                                         "native_no_gates", "interpreted_full", "native_pgxp", "interpreted_pgxp",
                                         "interpreted_alone", "native_entry_listed", "native_entry_hooked"};
    for (const char* p : kPrograms)
        for (int m = 0; m < 11; ++m)
            if (m < 9 || std::string(p) == "recursion_O2")
                benchmark::RegisterBenchmark((std::string(p) + "/" + kModes[m]).c_str(), BM_Guest, p, m)
                    ->Unit(benchmark::kMillisecond);
}

const int s_registered = (register_all(), 0);

} // namespace
