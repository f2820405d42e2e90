// The whole road: every guest program is translated by the generator into the shard
// cache, the runtime's loader finds it there, and dispatch runs it natively with the
// interpreter as the fallback. Each run must give the program's own host-reference
// result, whatever program and compiled code ran before it in the process.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter.h"
#include "machine/memory/bus.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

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

// The shard cache of a program, generated once per process.
const vdz_test::TempDir& shard_cache(const GuestProgramInfo& prog) {
    static std::map<std::string, std::unique_ptr<vdz_test::TempDir>> caches;
    auto& slot = caches[prog.name];
    if (!slot) {
        slot = std::make_unique<vdz_test::TempDir>();
        const vdz_test::ChildResult gen =
            vdz_test::run_child({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out",
                                 slot->path().string(), "--game-id", "loader-test", "--include", VDZ_SOURCE_DIR},
                                {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
        EXPECT_EQ(gen.exit_status, 0) << gen.out << gen.err;
    }
    return *slot;
}

// Runs prog with the loader serving its own shards only.
Outcome run_native(const GuestProgramInfo& prog, CPUState& ctx) {
    psx::overlay_loader_reset_for_tests();
    EXPECT_EQ(overlay_loader_init(shard_cache(prog).path().c_str(), "loader-test", 0), 1);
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

class CycleParity : public ::testing::TestWithParam<GuestProgramInfo> {};

// Compiled code charges what the interpreter charges, instruction by instruction: both
// runs of a program end on the same cycle with the same load credits and ready cycles,
// interrupts and device polling included (they see the same time at the same instructions).
TEST_P(CycleParity, CompiledRunEndsOnTheInterpretedCycle) {
    const GuestProgramInfo& prog = GetParam();
    CPUState ctx;
    psx::overlay_loader_reset_for_tests();
    expect_reference_result(prog, run_program(prog, ctx), "interpreted");
    const Timing interpreted = timing_of(ctx);

    expect_reference_result(prog, run_native(prog, ctx), "native");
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

INSTANTIATE_TEST_SUITE_P(Built, CycleParity, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Built, LoaderProgram, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
