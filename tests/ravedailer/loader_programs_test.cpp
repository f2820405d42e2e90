// The whole road: every guest program is translated by the generator into the shard
// cache, the runtime's loader finds it there, and dispatch runs it natively with the
// interpreter as the fallback. Each run must give the program's own host-reference
// result, whatever program and compiled code ran before it in the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "codegen/loader/loader_diagnostics.h"
#include "debug/rings/card_probes.h"
#include "debug/rings/frame_record.h"
#include "devices/seams/debug.h"
#include "codegen/bios/bios_registry.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/seams/codegen.h"
#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/trace/lockstep_compare.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/precise_slice.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "support/child_process.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tests/tools/elf_view.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    uint32_t mailbox[2 + GUEST_OUT_COUNT];
    uint32_t gpr[32];
    uint32_t hi, lo;
};

Outcome run_program(const GuestProgramInfo& prog, CPUState& ctx) {
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    Outcome o{};
    for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i) o.mailbox[i] = psx_read_word(GUEST_RESULT_ADDR + 4 * i);
    std::memcpy(o.gpr, ctx.gpr, sizeof o.gpr);
    o.hi = ctx.hi;
    o.lo = ctx.lo;
    return o;
}

void expect_reference_result(const GuestProgramInfo& prog, const Outcome& o, const char* run) {
    SCOPED_TRACE(std::string(prog.name) + ", " + run);
    ASSERT_EQ(o.mailbox[0], GUEST_DONE_MAGIC) << "the program did not finish";
    uint32_t out[GUEST_OUT_COUNT] = {};
    EXPECT_EQ(o.mailbox[1], vdz_guest_reference_result(prog, out));
    for (uint32_t i = 0; i < GUEST_OUT_COUNT; ++i) EXPECT_EQ(o.mailbox[2 + i], out[i]) << "extra output " << i;
}

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

// The shard cache of a program, generated once per build: "loader-test" holds its functions cut
// into pieces of a few instructions, "ravedailer-test" whole, as a player's cache holds them.
fs::path shard_cache(const GuestProgramInfo& prog, const char* game = "loader-test") {
    const fs::path root = fs::path(VDZ_PROGRAM_CACHES) / game / prog.name;
    EXPECT_TRUE(fs::is_directory(root / game)) << root;
    return root;
}

// Runs prog with the loader serving its own shards only.
Outcome run_native(const GuestProgramInfo& prog, CPUState& ctx, const char* game = "loader-test") {
    psx::overlay_loader_reset_for_tests();
    EXPECT_EQ(overlay_loader_init(shard_cache(prog, game).c_str(), game, 0), 1);
    const uint64_t before = native_entries();
    const Outcome o = run_program(prog, ctx);
    EXPECT_GT(native_entries(), before) << prog.name << ": no guest function ran natively";
    return o;
}

class LoaderProgram : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(LoaderProgram, NativeRunThroughTheLoaderMatchesTheInterpretedRun) {
    const GuestProgramInfo& prog = GetParam();
    // The program before this one in the table runs natively first: its compiled code
    // stays registered, over the same addresses, while this program is loaded.
    size_t i = 0;
    while (i < kGuestProgramCount && std::strcmp(kGuestPrograms[i].name, prog.name) != 0) ++i;
    ASSERT_LT(i, kGuestProgramCount);
    const GuestProgramInfo& before = kGuestPrograms[(i + kGuestProgramCount - 1) % kGuestProgramCount];
    CPUState ctx;
    expect_reference_result(before, run_native(before, ctx), "earlier program, native");

    // Only bytes that match a compiled function's run natively: this program's own code
    // is interpreted.
    const Outcome interpreted = run_program(prog, ctx);
    expect_reference_result(prog, interpreted, "with another program's shards loaded");

    const Outcome native = run_native(prog, ctx);
    expect_reference_result(prog, native, "native");
    psx::overlay_loader_reset_for_tests();

    for (uint32_t w = 0; w < 2 + GUEST_OUT_COUNT; ++w)
        EXPECT_EQ(native.mailbox[w], interpreted.mailbox[w]) << "mailbox word " << w;
    for (int r = 0; r < 32; ++r) EXPECT_EQ(native.gpr[r], interpreted.gpr[r]) << "r" << r;
    EXPECT_EQ(native.hi, interpreted.hi);
    EXPECT_EQ(native.lo, interpreted.lo);
}

// What the cost model leaves behind a run: the clock and the CPU context's timing fields.
struct Timing {
    uint64_t cycles;
    uint64_t muldiv_ready, gte_ready;
    uint8_t credit[33];
    uint8_t sel, last_target, timing_target;
    uint32_t timing_credit;
};

Timing timing_of(const CPUState& ctx) {
    Timing t{};
    t.cycles = psx_get_cycle_count();
    t.muldiv_ready = ctx.muldiv_ready_cycle;
    t.gte_ready = ctx.gte_ready_cycle;
    std::memcpy(t.credit, ctx.ld_credit, sizeof t.credit);
    t.sel = ctx.ld_credit_sel;
    t.last_target = ctx.ld_last_target;
    t.timing_target = ctx.ld_timing_target;
    t.timing_credit = ctx.ld_timing_credit;
    return t;
}

class CycleParity : public ::testing::TestWithParam<GuestProgramInfo> {
protected:
    // Runs the program interpreted, then compiled, and compares where both runs end.
    static void expect_compiled_timing_matches(const GuestProgramInfo& prog, const char* game = "loader-test") {
        CPUState ctx;
        psx::overlay_loader_reset_for_tests();
        expect_reference_result(prog, run_program(prog, ctx), "interpreted");
        const Timing interpreted = timing_of(ctx);

        expect_reference_result(prog, run_native(prog, ctx, game), "native");
        const Timing native = timing_of(ctx);
        psx::overlay_loader_reset_for_tests();

        EXPECT_EQ(native.cycles, interpreted.cycles);
        EXPECT_EQ(native.muldiv_ready, interpreted.muldiv_ready);
        EXPECT_EQ(native.gte_ready, interpreted.gte_ready);
        for (int i = 0; i < 33; ++i) EXPECT_EQ(native.credit[i], interpreted.credit[i]) << "credit slot " << i;
        EXPECT_EQ(native.sel, interpreted.sel);
        EXPECT_EQ(native.last_target, interpreted.last_target);
        EXPECT_EQ(native.timing_target, interpreted.timing_target);
        EXPECT_EQ(native.timing_credit, interpreted.timing_credit);
    }
};

// Compiled code charges what the interpreter charges, instruction by instruction: both
// runs of a program end on the same cycle with the same load credits and ready cycles,
// interrupts and device polling included (they see the same time at the same instructions).
TEST_P(CycleParity, CompiledRunEndsOnTheInterpretedCycle) { expect_compiled_timing_matches(GetParam()); }

// The same of whole functions, where a loop that calls nothing out keeps from pass to pass what
// it found of its fetches and of the selected credit.
TEST_P(CycleParity, CompiledWholeFunctionsEndOnTheInterpretedCycle) {
    expect_compiled_timing_matches(GetParam(), "ravedailer-test");
}

// With the instruction cache's model switched off no fetch fills a line, so every folded run
// of compiled code misses and is charged step by step: that path too charges what the
// interpreter charges.
TEST_P(CycleParity, WithTheCacheModelOffTheCompiledRunEndsOnTheInterpretedCycle) {
    const char* const before = std::getenv("PSX_ICACHE");
    const std::string kept = before ? before : "";
    setenv("PSX_ICACHE", "0", 1);
    psx::icache_reread_switch_for_tests();
    expect_compiled_timing_matches(GetParam());
    if (before)
        setenv("PSX_ICACHE", kept.c_str(), 1);
    else
        unsetenv("PSX_ICACHE");
    psx::icache_reread_switch_for_tests();
    g_psx_icache_active = -1; // read again at the next use
}

// Runs of stores through one base register share their tests in compiled code. The program's
// runs rewrite compiled code, start beside it, write every width over the longest span and
// write into a page of interpreted code; compiled as a player's cache holds it (functions
// whole, so each run stays one run), every run must leave what the stores one by one leave.
TEST(StoreRuns, CompiledWholeTheyLeaveWhatTheStoresOneByOneLeave) {
    const GuestProgramInfo* prog = vdz_find_guest_program("store_runs");
    ASSERT_NE(prog, nullptr);
    CPUState ctx;
    psx::overlay_loader_reset_for_tests();
    // The guest store count the idle-loop detector reads: the stores a run made, counted as
    // the interpreter counts them one by one.
    uint64_t stores = g_guest_store_count;
    const Outcome interpreted = run_program(*prog, ctx);
    const uint64_t stores_interpreted = g_guest_store_count - stores;
    expect_reference_result(*prog, interpreted, "interpreted");
    const Timing t_interpreted = timing_of(ctx);

    const fs::path whole = fs::path(VDZ_PROGRAM_CACHES) / "ravedailer-test" / prog->name;
    ASSERT_EQ(overlay_loader_init(whole.c_str(), "ravedailer-test", 0), 1);
    const uint64_t before = native_entries();
    stores = g_guest_store_count;
    const Outcome native = run_program(*prog, ctx);
    const uint64_t stores_native = g_guest_store_count - stores;
    EXPECT_GT(native_entries(), before) << "nothing ran natively";
    expect_reference_result(*prog, native, "native");
    const Timing t_native = timing_of(ctx);
    psx::overlay_loader_reset_for_tests();

    EXPECT_EQ(stores_native, stores_interpreted);
    EXPECT_EQ(std::memcmp(native.gpr, interpreted.gpr, sizeof native.gpr), 0);
    EXPECT_EQ(t_native.cycles, t_interpreted.cycles);
    EXPECT_EQ(std::memcmp(t_native.credit, t_interpreted.credit, sizeof t_native.credit), 0);
}

// With idle skip on, a compiled loop that waits is skipped as the interpreter skips it: to
// the same cycles, with the same state, as many times and as far. The VBlank waits must
// skip at all; every other program must simply agree.
class IdleSkipParity : public ::testing::TestWithParam<GuestProgramInfo> {};

struct IdleSkips {
    uint64_t count, cycles;
    uint32_t last_pc, last_quantum;
};

IdleSkips idle_skips() { return {g_idle_skip_count, g_idle_skip_cycles, g_idle_skip_last_pc, g_idle_skip_last_quantum}; }

// Both runs of prog with idle skip on as idle_skip_on sets it up; returns the compiled run's skips.
IdleSkips expect_idle_skip_parity(const GuestProgramInfo& prog, const std::function<void()>& idle_skip_on) {
    CPUState ctx;
    psx::overlay_loader_reset_for_tests();
    psx::idle_skip_reset_for_tests();
    idle_skip_on();
    const Outcome interpreted = run_program(prog, ctx);
    expect_reference_result(prog, interpreted, "interpreted");
    const Timing t_interpreted = timing_of(ctx);
    const IdleSkips s_interpreted = idle_skips();

    psx::idle_skip_reset_for_tests();
    idle_skip_on();
    const Outcome native = run_native(prog, ctx);
    expect_reference_result(prog, native, "native");
    const Timing t_native = timing_of(ctx);
    const IdleSkips s_native = idle_skips();
    psx::overlay_loader_reset_for_tests();
    psx::idle_skip_reset_for_tests();

    EXPECT_EQ(s_native.count, s_interpreted.count);
    EXPECT_EQ(s_native.cycles, s_interpreted.cycles);
    EXPECT_EQ(s_native.last_pc, s_interpreted.last_pc);
    EXPECT_EQ(s_native.last_quantum, s_interpreted.last_quantum);
    EXPECT_EQ(t_native.cycles, t_interpreted.cycles);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(t_native.credit[i], t_interpreted.credit[i]) << "credit slot " << i;
    EXPECT_EQ(t_native.timing_target, t_interpreted.timing_target);
    for (uint32_t w = 0; w < 2 + GUEST_OUT_COUNT; ++w)
        EXPECT_EQ(native.mailbox[w], interpreted.mailbox[w]) << "mailbox word " << w;
    for (int r = 0; r < 32; ++r) EXPECT_EQ(native.gpr[r], interpreted.gpr[r]) << "r" << r;
    return s_native;
}

TEST_P(IdleSkipParity, CompiledRunSkipsWhereTheInterpretedRunSkips) {
    const GuestProgramInfo& prog = GetParam();
    const IdleSkips s = expect_idle_skip_parity(prog, [] { g_idle_skip_enabled = 1; });
    if (std::strncmp(prog.name, "vblank_wait", 11) == 0) {
        EXPECT_GT(s.count, 0u) << "the compiled wait loop is never skipped";
    }
}

// A wait that stores its count of polls on every pass is skipped only at a listed store-counter
// site with the tracking of the last store on, as a title's settings turn it on: there the
// compiled loop must keep polling every pass, where elsewhere each poll would only find a store.
TEST(IdleSkipCounterStore, ACompiledWaitAtAListedSiteIsSkippedAsTheInterpretedOne) {
    const GuestProgramInfo* prog = vdz_find_guest_program("vblank_counter_store");
    ASSERT_NE(prog, nullptr);
    const uint32_t site =
        vdz_tools_test::nm_symbol(VDZ_MIPS_NM, fs::path(prog->exe_path).replace_extension(".elf").string(),
                                  "counter_wait");
    ASSERT_NE(site, 0u) << "no counter_wait in the program";
    const IdleSkips s = expect_idle_skip_parity(*prog, [&] {
        psx_idle_skip_apply_start_settings(1, 1);
        psx_idle_skip_set_store_counter_sites(&site, 1);
    });
    EXPECT_GT(s.count, 0u) << "the wait is never skipped";
    EXPECT_EQ(s.last_pc, site);
    EXPECT_EQ(g_psx_track_last_store, 0u) << "the tracking outlives the test's reset";
}

// Lockstep sees compiled code only through the bus: while it records, main RAM goes through
// the bus too, so the interpreter's replay of each block or function finds every access it
// makes in the record.
struct LockstepCase {
    const char* program;
    const char* level;
    void (*arm)(uint32_t lo, uint32_t hi);
    int (*json)(char* buf, size_t size);
    const char* checked_key;
};
void PrintTo(const LockstepCase& c, std::ostream* os) { *os << c.program << " " << c.level; }

constexpr const char* kBlocksChecked = "\"blocks_checked\":";
constexpr const char* kSegmentsChecked = "\"segments_checked\":";
// Function level checks functions no other recorded function encloses: programs whose
// functions are entered from the top.
const LockstepCase kLockstepCases[] = {
    {"arith_O2", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"memory_O2", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"recursion_O2", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"sort_O2", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"crc_O2", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"cpu_mix_O0", "block", ls_set_window, ls_get_diverge_json, kBlocksChecked},
    {"recursion_O2", "function", ls_func_set_window, ls_get_func_json, kSegmentsChecked},
    {"sort_O2", "function", ls_func_set_window, ls_get_func_json, kSegmentsChecked},
    {"cpu_mix_O0", "function", ls_func_set_window, ls_get_func_json, kSegmentsChecked},
};

class LockstepProgram : public ::testing::TestWithParam<LockstepCase> {};

TEST_P(LockstepProgram, ReplayOfTheCompiledCodeFindsNoDivergence) {
    const LockstepCase& c = GetParam();
    const GuestProgramInfo* prog = vdz_find_guest_program(c.program);
    ASSERT_NE(prog, nullptr);
    CPUState ctx;
    // A compiled program whose interrupts are delivered runs first: leaving its handler escapes by
    // longjmp, past the interpreter's scoped state, and the replay must not inherit it.
    const GuestProgramInfo* irq_prog = vdz_find_guest_program("timer_irq");
    ASSERT_NE(irq_prog, nullptr);
    expect_reference_result(*irq_prog, run_native(*irq_prog, ctx), "interrupts delivered, native");
    psx::overlay_loader_reset_for_tests();
    psx::lockstep_compare_reset_for_tests();
    c.arm(0, 0xFFFFFFFFu);
    expect_reference_result(*prog, run_native(*prog, ctx), "native under lockstep");
    c.arm(0, 0);
    psx::overlay_loader_reset_for_tests();
    std::string json(16384, '\0');
    json.resize((size_t)c.json(json.data(), json.size()));
    psx::lockstep_compare_reset_for_tests();
    EXPECT_NE(json.find("{\"found\":0,"), std::string::npos) << json;
    const size_t at = json.find(c.checked_key);
    ASSERT_NE(at, std::string::npos) << json;
    EXPECT_GT(std::strtoull(json.c_str() + at + std::strlen(c.checked_key), nullptr, 10), 0u) << json;
}

INSTANTIATE_TEST_SUITE_P(Built, LockstepProgram, ::testing::ValuesIn(kLockstepCases),
                         [](const auto& info) { return std::string(info.param.program) + "_" + info.param.level; });

// A leaf function: a loop of loads (word and byte), a multiply read back through LO and
// stores, so the diff compares credits, the multiply's ready cycle and the cycles too. The
// byte is added in its load's delay slot: each iteration adds the byte of the one before.
std::vector<uint32_t> leaf_program() {
    using namespace mips;
    constexpr uint32_t a0 = 4, t0 = 8, t1 = 9, t2 = 10, t3 = 11, t4 = 12, v0 = 2, ra = 31;
    return {lui(a0, 0x8002),
            addiu(t0, 0, 40),
            addiu(v0, 0, 0),
            addiu(t4, 0, 0), // data, count, sum
            lw(t1, 0, a0),
            addiu(t2, t0, 3),
            mult(t1, t2), // loop:
            mflo(t3),
            sw(t3, 4, a0),
            lb(t4, 5, a0),
            addu(v0, v0, t4),
            addiu(t0, t0, -1),
            bne(t0, 0, -9),
            addiu(a0, a0, 8),
            jr(ra),
            nop()};
}

std::string write_exe(const fs::path& dir, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> file(2048 + 2048, 0);
    std::memcpy(file.data(), "PS-X EXE", 8);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    put(0x10, 0x80010000u);
    put(0x18, 0x80010000u);
    put(0x1C, 2048);
    put(0x30, 0x801FFF00u);
    for (size_t i = 0; i < words.size(); ++i) put(2048 + 4 * i, words[i]);
    const fs::path path = dir / "leaf.exe";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), (std::streamsize)file.size());
    return path.string();
}

// The shadow diff runs a candidate interpreted for real and natively on a copy of the
// starting state, then compares every register, the timing fields and the cycles: a
// correct leaf candidate agrees every time and, trusted after 32 clean passes, then runs
// natively without the shadow.
TEST(ShadowDiff, CorrectCandidateAgreesThirtyTwoTimesThenRunsNatively) {
    vdz_test::TempDir tmp;
    const std::string exe = write_exe(tmp.path(), leaf_program());
    const vdz_test::ChildResult gen =
        vdz_test::run_child({"python3", "-m", "tools.ravedailer", "generate", exe, "--out",
                             (tmp.path() / "cache").string(), "--game-id", "loader-test", "--include", VDZ_SOURCE_DIR},
                            {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
    ASSERT_EQ(gen.exit_status, 0) << gen.out << gen.err;
    psx::overlay_loader_reset_for_tests();
    ASSERT_EQ(overlay_loader_init((tmp.path() / "cache").c_str(), "loader-test", 0), 1);
    overlay_loader_set_diff_mode(1);
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    ASSERT_EQ(vdz_test::load_psx_exe(exe, nullptr), "");
    uint32_t first_sum = 0;
    for (int run = 0; run < 40; ++run) {
        for (uint32_t w = 0; w < 80; ++w) psx_write_word(0x80020000u + 4 * w, 0x01020304u * (w + 1));
        const uint64_t native_before = native_entries();
        vdz_test::run_guest(&ctx, 0x80010000u);
        if (run == 0) first_sum = ctx.gpr[2];
        EXPECT_EQ(ctx.gpr[2], first_sum) << "run " << run;
        uint64_t calls = 0;
        overlay_loader_get_shadow_summary(&calls, nullptr, nullptr);
        EXPECT_EQ(calls, (uint64_t)std::min(run + 1, 32)) << "run " << run;
        if (run >= 32) {
            EXPECT_GT(native_entries(), native_before) << "trusted: runs natively, run " << run;
        }
    }
    uint64_t divergences = 0;
    overlay_loader_get_shadow_summary(nullptr, &divergences, nullptr);
    std::string dump(65536, '\0');
    dump.resize((size_t)overlay_loader_dump_shadow(dump.data(), dump.size()));
    overlay_loader_set_diff_mode(0);
    psx::overlay_loader_reset_for_tests();
    EXPECT_EQ(divergences, 0u) << dump;
}

// What the loader counted over a run, and where the run ended.
struct LoaderTally {
    uint64_t native = 0, crc_checks = 0, mismatches = 0, revalidations = 0, gen_fastpath = 0;
    uint64_t miss[2][11] = {};
    uint64_t cycles = 0;
    uint32_t gpr[32] = {};
    bool operator==(const LoaderTally&) const = default;
};

LoaderTally tally(const CPUState& ctx) {
    LoaderTally t;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &t.native, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, &t.revalidations);
    overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, &t.crc_checks, &t.mismatches, nullptr);
    t.gen_fastpath = overlay_loader_gen_fastpath();
    overlay_loader_get_miss_reasons(t.miss[0], t.miss[1]);
    t.cycles = psx_get_cycle_count();
    std::memcpy(t.gpr, ctx.gpr, sizeof t.gpr);
    return t;
}

void expect_same_tally(const LoaderTally& direct, const LoaderTally& dispatched) {
    EXPECT_EQ(direct.native, dispatched.native) << "native entries";
    EXPECT_EQ(direct.crc_checks, dispatched.crc_checks);
    EXPECT_EQ(direct.mismatches, dispatched.mismatches);
    EXPECT_EQ(direct.revalidations, dispatched.revalidations);
    EXPECT_EQ(direct.gen_fastpath, dispatched.gen_fastpath);
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 11; ++r) EXPECT_EQ(direct.miss[b][r], dispatched.miss[b][r]) << "miss reason " << r;
    EXPECT_EQ(direct.cycles, dispatched.cycles);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(direct.gpr[r], dispatched.gpr[r]) << "r" << r;
}

uint64_t direct_calls() {
    uint64_t n = 0;
    overlay_loader_direct_call_counts(&n, nullptr);
    return n;
}

// Calls within one library skip the dispatch, and nothing the loader counts or the guest
// sees tells the two apart: the same native entries, validations, cycles and registers.
TEST(DirectCalls, RecursiveAndLoopingCallersCountAndEndAsThroughTheDispatch) {
    for (const char* name : {"recursion_O2", "sort_O2"}) {
        SCOPED_TRACE(name);
        const GuestProgramInfo* prog = vdz_find_guest_program(name);
        ASSERT_NE(prog, nullptr);
        CPUState ctx;
        LoaderTally runs[2];
        uint64_t direct[2] = {};
        for (int on = 0; on < 2; ++on) {
            psx::overlay_loader_reset_for_tests();
            ASSERT_EQ(overlay_loader_init(shard_cache(*prog).c_str(), "loader-test", 0), 1);
            overlay_loader_set_direct_calls(on);
            expect_reference_result(*prog, run_program(*prog, ctx), on ? "direct calls" : "dispatched calls");
            runs[on] = tally(ctx);
            direct[on] = direct_calls();
        }
        psx::overlay_loader_reset_for_tests();
        EXPECT_EQ(direct[0], 0u);
        // Every call of a library function but the first of each caller's run of calls.
        EXPECT_GT(direct[1] * 2, runs[1].native) << direct[1] << " of " << runs[1].native;
        expect_same_tally(runs[1], runs[0]);
    }
}

// With a library loaded and its native execution off, every link of an interpreted loop still
// asks the loader, decoded or not: the same misses, each of them counted, the same cycles.
TEST(InterpretedLinks, WithALibraryLoadedEachOneAsksTheLoaderDecodedOrNot) {
    const GuestProgramInfo* prog = vdz_find_guest_program("cpu_mix_O2");
    ASSERT_NE(prog, nullptr);
    CPUState ctx;
    LoaderTally runs[2];
    for (int on = 0; on < 2; ++on) {
        psx::overlay_loader_reset_for_tests();
        ASSERT_EQ(overlay_loader_init(shard_cache(*prog).c_str(), "loader-test", 0), 1);
        overlay_loader_set_native_exec(0);
        psx::predecode_set_enabled(on != 0);
        expect_reference_result(*prog, run_program(*prog, ctx), on ? "decoded" : "full interpreter");
        psx::predecode_set_enabled(true);
        runs[on] = tally(ctx);
    }
    overlay_loader_set_native_exec(1);
    psx::overlay_loader_reset_for_tests();
    uint64_t misses = 0;
    for (const auto& reasons : runs[0].miss)
        for (const uint64_t m : reasons) misses += m;
    EXPECT_GT(misses, 20000u) << "the loop's 20000 rounds did not ask the loader";
    EXPECT_EQ(runs[0].native, 0u);
    expect_same_tally(runs[1], runs[0]);
}

// main calls f three times, patches f's first instruction (addiu v0, v0, 1 becomes
// addiu v0, v0, 100), calls it, puts the instruction back and calls it twice more.
constexpr uint32_t kCallee = 0x80010100u;
std::vector<uint32_t> patching_caller_program() {
    using namespace mips;
    constexpr uint32_t v0 = 2, t0 = 8, t1 = 9, t2 = 10, sp = 29, ra = 31;
    std::vector<uint32_t> w = {addiu(sp, sp, -8),
                               sw(ra, 4, sp),
                               addiu(v0, 0, 0),
                               lui(t0, 0x8001),
                               lw(t1, 0x100, t0),
                               lui(t2, 0x2442),
                               ori(t2, t2, 0x0064),
                               jal(kCallee),
                               nop(),
                               jal(kCallee),
                               nop(),
                               jal(kCallee),
                               nop(),
                               sw(t2, 0x100, t0),
                               jal(kCallee),
                               nop(),
                               sw(t1, 0x100, t0),
                               jal(kCallee),
                               nop(),
                               jal(kCallee),
                               nop(),
                               lw(ra, 4, sp),
                               addiu(sp, sp, 8),
                               jr(ra),
                               nop()};
    w.resize(64, nop());
    for (uint32_t x : {addiu(v0, v0, 1), jr(ra), nop()}) w.push_back(x);
    return w;
}

// main calls f six times from one call site, a loop's.
std::vector<uint32_t> looping_caller_program() {
    using namespace mips;
    constexpr uint32_t v0 = 2, s0 = 16, sp = 29, ra = 31;
    std::vector<uint32_t> w = {addiu(sp, sp, -8),
                               sw(ra, 4, sp),
                               sw(s0, 0, sp),
                               addiu(v0, 0, 0),
                               addiu(s0, 0, 6),
                               jal(kCallee), // the loop
                               addiu(s0, s0, -1),
                               bne(s0, 0, -3),
                               nop(),
                               lw(s0, 0, sp),
                               lw(ra, 4, sp),
                               addiu(sp, sp, 8),
                               jr(ra),
                               nop()};
    w.resize(64, nop());
    for (uint32_t x : {addiu(v0, v0, 1), jr(ra), nop()}) w.push_back(x);
    return w;
}

// main calls g 12000 times from a loop whose pass is a hundred cycles of straight code before
// the call: over the run's frames, the field's ends fall among them (at g's address, 0x80010200).
constexpr uint32_t kFarCallee = 0x80010200u, kFrameCalls = 12000;
std::vector<uint32_t> frame_long_caller_program() {
    using namespace mips;
    constexpr uint32_t v0 = 2, s0 = 16, sp = 29, ra = 31;
    std::vector<uint32_t> w = {addiu(sp, sp, -8), sw(ra, 4, sp), sw(s0, 0, sp), addiu(v0, 0, 0),
                               ori(s0, 0, (uint16_t)kFrameCalls)};
    w.resize(105, nop()); // the loop: from word 5
    for (uint32_t x : {jal(kFarCallee), addiu(s0, s0, -1), bne(s0, 0, -103), nop(), lw(s0, 0, sp), lw(ra, 4, sp),
                       addiu(sp, sp, 8), jr(ra), nop()})
        w.push_back(x);
    w.resize(128, nop());
    for (uint32_t x : {addiu(v0, v0, 1), jr(ra), nop()}) w.push_back(x);
    return w;
}

// A caller of f compiled into a shard cache of its own, run on the loader.
class DirectCallProgram : public ::testing::Test {
  protected:
    DirectCallProgram(std::vector<uint32_t> words, uint32_t v0, const char* why)
        : words_(std::move(words)), v0_(v0), why_(why) {}
    void SetUp() override {
        exe_ = write_exe(tmp_.path(), words_);
        const vdz_test::ChildResult gen = vdz_test::run_child(
            {"python3", "-m", "tools.ravedailer", "generate", exe_, "--out", (tmp_.path() / "cache").string(),
             "--game-id", "loader-test", "--include", VDZ_SOURCE_DIR},
            {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
        ASSERT_EQ(gen.exit_status, 0) << gen.out << gen.err;
    }
    void TearDown() override {
        overlay_loader_native_block_clear();
        overlay_loader_set_diff_mode(0);
        psx::overlay_loader_reset_for_tests();
    }
    // One run of main with the loader fresh; arrange sets the switches.
    LoaderTally run(bool direct, void (*arrange)()) {
        psx::overlay_loader_reset_for_tests();
        EXPECT_EQ(overlay_loader_init((tmp_.path() / "cache").c_str(), "loader-test", 0), 1);
        overlay_loader_set_direct_calls(direct);
        arrange();
        return run_again();
    }
    // One run of main interpreted (no shard loaded): the reference a compiled run must equal.
    void run_interpreted(void (*arrange)()) {
        psx::overlay_loader_reset_for_tests();
        arrange();
        run_again();
    }
    // Another run of main on the loader as the last run left it (its call sites' cells too).
    LoaderTally run_again() {
        CPUState ctx;
        vdz_test::reset_machine(&ctx);
        EXPECT_EQ(vdz_test::load_psx_exe(exe_, nullptr), "");
        // Each call's test of its target, by the dispatch or the direct path, is where a change
        // can come in mid-run, with no dispatch behind the last direct call.
        psx_bios_set_plain_call(psx_bios_active, &plain_changing_once);
        vdz_test::run_guest(&ctx, 0x80010000u);
        psx_bios_set_plain_call(psx_bios_active, [](uint32_t) { return 1; });
        EXPECT_EQ(ctx.gpr[2], v0_) << why_;
        return tally(ctx);
    }
    // Made once, at the first look at a call after main and the first two calls ran natively.
    static inline void (*s_change)() = nullptr;
    static int plain_changing_once(uint32_t) {
        if (s_change && native_entries() >= 3) std::exchange(s_change, nullptr)();
        return 1;
    }
    std::vector<uint32_t> words_;
    uint32_t v0_;
    const char* why_;
    vdz_test::TempDir tmp_;
    std::string exe_;
};

class DirectCallsOnPatchedCode : public DirectCallProgram {
  protected:
    DirectCallsOnPatchedCode()
        : DirectCallProgram(patching_caller_program(), 105, "1 + 1 + 1, 100 from the patched bytes, 1 + 1") {}
};

class DirectCallsFromOneSite : public DirectCallProgram {
  protected:
    DirectCallsFromOneSite() : DirectCallProgram(looping_caller_program(), 6, "six calls of f") {}
};

class DirectCallsOverFrames : public DirectCallProgram {
  protected:
    DirectCallsOverFrames() : DirectCallProgram(frame_long_caller_program(), kFrameCalls, "12000 calls of g") {}
};

// A store of compiled code into its callee changes the callee's page generation: that call
// goes through the dispatch, which finds the bytes changed (reason 2) and interprets them;
// once they are back, the next call re-validates them and the one after is direct again.
TEST_F(DirectCallsOnPatchedCode, AStoreIntoTheCalleeSendsTheNextCallThroughTheDispatch) {
    const LoaderTally dispatched = run(false, [] {});
    EXPECT_EQ(direct_calls(), 0u);
    const LoaderTally direct = run(true, [] {});
    uint64_t made = 0, refused = 0;
    overlay_loader_direct_call_counts(&made, &refused);
    // Calls 2, 3 and 6; the first has no quiet dispatch behind it yet, the fourth finds the
    // bytes changed, the fifth follows a dispatch that interpreted.
    EXPECT_EQ(made, 3u);
    EXPECT_EQ(refused, 3u);
    EXPECT_EQ(direct.native, 6u) << "main and five calls of f";
    EXPECT_EQ(direct.miss[0][2], 1u) << "the patched bytes: candidates exist, none matches RAM";
    EXPECT_EQ(direct.revalidations, 1u);
    expect_same_tally(direct, dispatched);
}

// With a switch that makes the dispatch do more than run the callee, every call takes it.
TEST_F(DirectCallsOnPatchedCode, SwitchesThatAddToTheDispatchKeepEveryCallOnIt) {
    const struct {
        const char* name;
        void (*arrange)();
    } cases[] = {
        {"callee on the native block list", [] { overlay_loader_native_block_add(kCallee); }},
        {"shadow diff", [] { overlay_loader_set_diff_mode(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoaderTally dispatched = run(false, c.arrange);
        TearDown();
        const LoaderTally direct = run(true, c.arrange);
        EXPECT_EQ(direct_calls(), 0u);
        expect_same_tally(direct, dispatched);
        TearDown();
    }
}

// A call site keeps the loader's verdict on its callee from one call to the next. Each change
// that could refuse it, made after the loop's second call went direct, sends the third and
// every call after it through the dispatch.
TEST_F(DirectCallsFromOneSite, EachChangeAfterADirectCallSendsTheNextOnesThroughTheDispatch) {
    const struct {
        const char* name;
        void (*change)();
        uint64_t made, refused;
    } cases[] = {
        {"nothing changed: all calls but the first go direct", [] {}, 5, 1},
        {"callee put on the native block list", [] { overlay_loader_native_block_add(kCallee); }, 1, 5},
        {"shadow diff turned on", [] { overlay_loader_set_diff_mode(1); }, 1, 5},
        {"native execution turned off", [] { overlay_loader_set_native_exec(0); }, 1, 5},
        {"a tier hold taken", [] { overlay_loader_tier_hold(0); }, 1, 5},
        {"direct calls turned off", [] { overlay_loader_set_direct_calls(0); }, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_change = c.change;
        run(true, [] {});
        EXPECT_EQ(s_change, nullptr) << "the change was never made";
        uint64_t made = 0, refused = 0;
        overlay_loader_direct_call_counts(&made, &refused);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(refused, c.refused);
        s_change = nullptr;
        TearDown();
    }
}

// A crossing probe watching the callee and the return address notes every call and return,
// each on the clock where the dispatch notes it: a direct call charges the cycles it would
// otherwise carry into the callee before the note, and the leave its callee's before the other.
TEST_F(DirectCallsFromOneSite, AWatchedCallIsNotedOnTheClockTheDispatchNotesItOn) {
    std::string notes[2];
    uint64_t made[2] = {};
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct calls" : "dispatched calls");
        psx::crossing_probe_reset_for_tests();
        run(direct, [] { ASSERT_EQ(dirty_ram_xprobe_watch_set("0x80010100 0x8001001C"), 2); });
        std::string json(1 << 16, '\0');
        json.resize((size_t)dirty_ram_xprobe_json(json.data(), json.size()));
        // One note per crossing, so the details without the frame summary (which the report
        // closes at the clock of the moment it is asked).
        notes[direct] = json.substr(json.find("\"detail\""));
        overlay_loader_direct_call_counts(&made[direct], nullptr);
        TearDown();
    }
    psx::crossing_probe_reset_for_tests();
    EXPECT_EQ(made[1], 5u) << "all calls but the first go direct";
    const auto count = [&](const char* what) {
        size_t n = 0;
        for (size_t at = notes[1].find(what); at != std::string::npos; at = notes[1].find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\"op\":\"JAL\""), 6u) << notes[1];
    EXPECT_EQ(count("\"op\":\"JR\""), 6u) << notes[1];
    EXPECT_EQ(notes[1], notes[0]);
}

// The frame each native run began in, as the loader's ring of runs holds them, counted from
// the first run's.
std::vector<uint32_t> run_frames() {
    std::string dump(4u << 20, '\0');
    dump.resize((size_t)overlay_loader_dump_native_ring(dump.data(), dump.size()));
    static const std::regex kFrame("\"frame\":([0-9]+)");
    std::vector<uint32_t> frames;
    for (std::sregex_iterator m(dump.begin(), dump.end(), kFrame), end; m != end; ++m)
        frames.push_back((uint32_t)std::stoul((*m)[1]));
    std::reverse(frames.begin(), frames.end()); // the ring lists the newest first
    for (size_t k = frames.size(); k-- > 0;) frames[k] -= frames[0];
    return frames;
}

// Cycles a call may carry uncharged into its callee only while charging them would service no
// device: a field that ends in the caller's straight code before a call is raised before the
// callee's run begins, as the dispatch, which charges them first, records it.
TEST_F(DirectCallsOverFrames, EachRunBeginsInTheFrameTheDispatchRecords) {
    std::vector<uint32_t> frames[2];
    uint64_t made = 0;
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct calls" : "dispatched calls");
        run(direct, [] {});
        frames[direct] = run_frames();
        overlay_loader_direct_call_counts(&made, nullptr);
        TearDown();
    }
    EXPECT_EQ(made, kFrameCalls - 1) << "all calls but the first go direct";
    ASSERT_EQ(frames[0].size(), kFrameCalls + 1) << "main and each call of g";
    EXPECT_GE(frames[0].back(), 1u) << "no field ended during the run";
    EXPECT_EQ(frames[1], frames[0]);
}

// The clock at each call, as a mod's function override reads it when the call asks it first
// (it declines them all, so each call then runs).
std::vector<uint64_t> g_clock_at_calls;
int note_clock_and_decline(CPUState*, uint32_t target) {
    if (target == (kCallee & 0x1FFFFFFCu)) g_clock_at_calls.push_back(psx_get_cycle_count());
    return 0;
}

// An override hook reads the clock before the call: each call charges its caller's cycles
// first, on both paths, so the hook sees what it sees when the interpreter makes the call.
TEST_F(DirectCallsFromOneSite, AnOverrideHookSeesTheClockTheInterpreterShowsIt) {
    const auto arrange = [] { g_psx_func_override_hook = &note_clock_and_decline; };
    std::vector<uint64_t> seen[3];
    uint64_t made = 0;
    for (const int how : {0, 1, 2}) {
        SCOPED_TRACE(how == 0 ? "interpreted" : how == 1 ? "dispatched calls" : "direct calls");
        g_clock_at_calls.clear();
        if (how == 0) run_interpreted(arrange);
        else run(how == 2, arrange);
        g_psx_func_override_hook = nullptr;
        seen[how] = g_clock_at_calls;
        if (how == 2) overlay_loader_direct_call_counts(&made, nullptr);
        TearDown();
    }
    EXPECT_EQ(made, 5u) << "all calls but the first go direct";
    ASSERT_EQ(seen[0].size(), 6u) << "the hook is asked at each call";
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

// The resume sites the generated code says it can be entered at: the case labels of each
// function's entry switch, as physical addresses.
std::vector<uint32_t> resume_sites(const GuestProgramInfo& prog) {
    // The entry check lists a function's resume sites as bare cases, whole or cut into pieces.
    static const std::regex kCase(R"(^\s*case 0x([0-9A-F]{8})u:\s*$)");
    std::vector<uint32_t> sites;
    for (const auto& e : fs::recursive_directory_iterator(shard_cache(prog))) {
        if (e.path().extension() != ".c" || e.path().filename().string().rfind("rd_funcs_", 0) != 0) continue;
        std::ifstream in(e.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, kCase)) sites.push_back((uint32_t)std::stoul(m[1], nullptr, 16));
    }
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

// Interprets the program from its entry, instruction by instruction, until pc is reached;
// false when the program ends (or runs too long) first.
bool interpret_to(CPUState& ctx, uint32_t entry, uint32_t pc) {
    uint32_t at = entry;
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    for (int n = 0; n < 2000000; ++n) {
        if ((at & 0x1FFFFFFFu) == (pc & 0x1FFFFFFFu)) return true;
        if (at == vdz_test::kGuestReturnAddress) return false;
        uint32_t next = at + 4;
        ctx.pc = 0;
        // A transfer taken (or a call carried out) leaves where it went in pc.
        if (exec_one(&ctx, at, &next) && ctx.pc == 0) return false;
        at = ctx.pc ? ctx.pc : next;
    }
    return false;
}

class ResumeInside : public ::testing::TestWithParam<GuestProgramInfo> {};

// A run that lost its host stack (a save state loaded there, a thread resumed from its
// saved context) comes back into compiled code in the middle of a function: at every
// resume site the program reaches, an interpreted run handed to the compiled code there
// finishes with the program's own result, returning through callers whose frames are gone.
TEST_P(ResumeInside, CompiledCodeFinishesTheRunFromEveryResumeSite) {
    const GuestProgramInfo& prog = GetParam();
    const std::vector<uint32_t> sites = resume_sites(prog);
    ASSERT_FALSE(sites.empty()) << "no function of " << prog.name << " has a resume site";
    CPUState ctx;
    int resumed = 0;
    for (const uint32_t site : sites) {
        SCOPED_TRACE(::testing::Message() << "resumed at 0x" << std::hex << site);
        psx::overlay_loader_reset_for_tests();
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe exe;
        ASSERT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
        if (!interpret_to(ctx, exe.entry, site)) continue;
        ASSERT_EQ(overlay_loader_init(shard_cache(prog).c_str(), "loader-test", 0), 1);
        const uint64_t before = native_entries();
        vdz_test::run_until(&ctx, 0x80000000u | site, vdz_test::kGuestReturnAddress,
                            [](CPUState* c, uint32_t pc) { return overlay_loader_dispatch(c, pc) != 0; });
        EXPECT_GT(native_entries(), before) << "compiled code never took the run over";

        Outcome o{};
        for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i) o.mailbox[i] = psx_read_word(GUEST_RESULT_ADDR + 4 * i);
        expect_reference_result(prog, o, "resumed inside compiled code");
        ++resumed;
    }
    psx::overlay_loader_reset_for_tests();
    EXPECT_GT(resumed, 0) << "the program reached none of its resume sites";
}

// A PC inside a body that is no resume site runs nothing: the dispatch hears of the bad
// entry and the guest's registers and memory stay as they were.
TEST(ResumeInside, APcThatIsNoResumeSiteIsRefusedUntouched) {
    const GuestProgramInfo& prog = kGuestPrograms[0];
    const std::vector<uint32_t> sites = resume_sites(prog);
    ASSERT_FALSE(sites.empty());
    CPUState ctx;
    psx::overlay_loader_reset_for_tests();
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    ASSERT_EQ(overlay_loader_init(shard_cache(prog).c_str(), "loader-test", 0), 1);
    // The word after a resume site is inside the same body and, one instruction on from a
    // site, not itself a place control comes back to.
    uint32_t inside = 0;
    for (uint32_t s : sites)
        if (!std::binary_search(sites.begin(), sites.end(), s + 4)) {
            inside = 0x80000000u | (s + 4);
            break;
        }
    ASSERT_NE(inside, 0u);
    for (int r = 1; r < 32; ++r) ctx.gpr[r] = 0x1000u * r;
    CPUState before = ctx;
    std::vector<uint8_t> ram(g_psx_ram, g_psx_ram + g_psx_ram_size);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, inside), 0);
    EXPECT_NE(g_psx_zad_mode, 0) << "the library did not ask for lookups inside bodies";
    for (int r = 0; r < 32; ++r) EXPECT_EQ(ctx.gpr[r], before.gpr[r]) << "r" << r;
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), g_psx_ram));
    psx::overlay_loader_reset_for_tests();
}

// An armed store probe must see every guest RAM store, compiled ones too. The card
// data-write probe, armed for byte 0xB9, catches the first store of such a byte: cpu_mix's
// table fill stores 1 * 0x9E3779B9 first, and no other store may come before it or take its
// place, whichever way the code runs.
TEST(StoreProbes, AnArmedProbeCatchesTheSameStoreFromCompiledAndInterpretedCode) {
    const GuestProgramInfo* found = vdz_find_guest_program("cpu_mix_O2");
    ASSERT_NE(found, nullptr);
    const GuestProgramInfo& prog = *found;
    struct Caught {
        uint64_t hits;
        uint32_t addr, value, store_pc;
    };
    auto run = [&](bool native) {
        CPUState ctx;
        psx::overlay_loader_reset_for_tests();
        if (native) {
            EXPECT_EQ(overlay_loader_init(shard_cache(prog).c_str(), "loader-test", 0), 1);
        }
        const uint64_t entries = native_entries();
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe exe;
        EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
        card_data_writes_reset();
        card_data_writes_arm(0xB9u, 0, 0, 0);
        vdz_test::run_guest(&ctx, exe.entry);
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
        if (native) {
            EXPECT_GT(native_entries(), entries) << "nothing ran natively";
        }
        const PsxCardDataWrite* ring = nullptr;
        uint64_t hits = 0;
        uint32_t next = 0;
        card_data_writes_get(&ring, &hits, &next);
        const Caught c{hits, ring[0].addr, ring[0].value, ring[0].store_pc};
        card_data_writes_reset();
        psx::overlay_loader_reset_for_tests();
        return c;
    };
    const Caught interpreted = run(false);
    const Caught native = run(true);
    EXPECT_EQ(interpreted.hits, 1u);
    EXPECT_EQ(interpreted.value, 0x9E3779B9u);
    EXPECT_EQ(native.hits, 1u) << "the compiled store went past the armed probe";
    EXPECT_EQ(native.value, 0x9E3779B9u);
    EXPECT_EQ(native.addr, interpreted.addr);
    EXPECT_EQ(native.store_pc, interpreted.store_pc);
}

// While the debug server records RAM reads, compiled code reports the words it reads as the
// interpreter does: the same reads with the same values, and the run still ends on the
// interpreted cycle. (A read's cycle stamp is the bus's: the runtime's own slow loads stamp
// it before the access's last cycles, its RAM shortcut after them.)
class ReadWatch : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(ReadWatch, CompiledCodeReportsTheWordsTheInterpreterReports) {
    const GuestProgramInfo& prog = GetParam();
    struct Watched {
        std::vector<psx::debug::RecordedAccess> reads;
        Timing timing;
    };
    auto run = [&](bool native) {
        CPUState ctx;
        psx::overlay_loader_reset_for_tests();
        psx::debug::frame_record_reset();
        psx::debug::frame_record_watch_reads(0, g_psx_ram_size);
        psx::debug::frame_record_arm((int64_t)s_frame_count);
        Outcome o = native ? run_native(prog, ctx) : run_program(prog, ctx);
        expect_reference_result(prog, o, native ? "native" : "interpreted");
        Watched w{psx::debug::frame_record().accesses, timing_of(ctx)};
        psx::debug::frame_record_reset();
        psx::overlay_loader_reset_for_tests();
        return w;
    };
    const Watched interpreted = run(false);
    const Watched native = run(true);
    EXPECT_EQ(g_ram_read_watch_active, 0u);
    ASSERT_EQ(native.reads.size(), interpreted.reads.size());
    for (size_t i = 0; i < native.reads.size(); ++i) {
        const auto &n = native.reads[i], &r = interpreted.reads[i];
        ASSERT_EQ(n.address, r.address) << "read " << i;
        ASSERT_EQ(n.value, r.value) << "read " << i;
    }
    EXPECT_EQ(native.timing.cycles, interpreted.timing.cycles);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(native.timing.credit[i], interpreted.timing.credit[i]) << "slot " << i;
}

// With precise slices switched on, compiled code takes the slice gate at its block starts (with
// PSX_PRECISE_ALWAYS every gate slices), and no longer once they are off again.
TEST(PreciseSlices, CompiledBlockStartsTakeTheGateOnlyWhileSlicesAreOn) {
    const GuestProgramInfo* found = vdz_find_guest_program("cpu_mix_O2");
    ASSERT_NE(found, nullptr);
    const GuestProgramInfo& prog = *found;
    CPUState ctx;
    setenv("PSX_PRECISE_SLICE", "1", 1);
    setenv("PSX_PRECISE_ALWAYS", "1", 1);
    psx::precise_slice_reset_for_tests();
    expect_reference_result(prog, run_native(prog, ctx), "native, slices on");
    const uint64_t fired_on = g_slice_fired;
    const uint32_t last_block = g_slice_last_block;
    unsetenv("PSX_PRECISE_SLICE");
    unsetenv("PSX_PRECISE_ALWAYS");
    psx::precise_slice_reset_for_tests();
    expect_reference_result(prog, run_native(prog, ctx), "native, slices off");
    const uint64_t fired_off = g_slice_fired;
    psx::overlay_loader_reset_for_tests();
    psx::precise_slice_reset_for_tests();
    EXPECT_GT(fired_on, 1000u) << "the compiled blocks did not take the slice gate";
    EXPECT_GE(last_block & 0x1FFFFFFFu, 0x10000u);
    EXPECT_EQ(fired_off, 0u);
}

INSTANTIATE_TEST_SUITE_P(Built, IdleSkipParity, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Built, CycleParity, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Built, ResumeInside, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Built, ReadWatch, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Built, LoaderProgram, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
