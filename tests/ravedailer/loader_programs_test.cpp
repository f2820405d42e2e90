// The whole road: every guest program is translated by the generator into the shard
// cache, the runtime's loader finds it there, and dispatch runs it natively with the
// interpreter as the fallback. Results must equal the interpreted run's.
#include <gtest/gtest.h>

#include <string>

#include "codegen/loader/overlay_loader.h"
#include "guest_programs.h"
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
};

Outcome run_program(const GuestProgramInfo& prog, CPUState& ctx) {
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    Outcome o{};
    for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i) o.mailbox[i] = psx_read_word(GUEST_RESULT_ADDR + 4 * i);
    for (int r = 0; r < 32; ++r) o.gpr[r] = ctx.gpr[r];
    return o;
}

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

class LoaderProgram : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(LoaderProgram, NativeRunThroughTheLoaderMatchesTheInterpretedRun) {
    const GuestProgramInfo& prog = GetParam();
    CPUState ctx;
    const Outcome interpreted = run_program(prog, ctx);
    ASSERT_EQ(interpreted.mailbox[0], GUEST_DONE_MAGIC);

    vdz_test::TempDir cache;
    const vdz_test::ChildResult gen =
        vdz_test::run_child({"python3", "-m", "tools.ravedailer", "generate", prog.exe_path, "--out",
                             cache.path().string(), "--game-id", "loader-test", "--include", VDZ_SOURCE_DIR},
                            {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
    ASSERT_EQ(gen.exit_status, 0) << gen.out << gen.err;
    ASSERT_EQ(overlay_loader_init(cache.path().c_str(), "loader-test", 0), 1);

    const uint64_t before = native_entries();
    const Outcome native = run_program(prog, ctx);
    EXPECT_GT(native_entries(), before) << "no guest function ran natively";
    for (uint32_t i = 0; i < 2 + GUEST_OUT_COUNT; ++i)
        EXPECT_EQ(native.mailbox[i], interpreted.mailbox[i]) << "mailbox word " << i;
    // Device-polling loops run a timing-dependent number of times: only their results compare.
    if (std::string(prog.name) != "timer_poll" && std::string(prog.name) != "dma_otc") {
        for (int r = 0; r < 32; ++r) EXPECT_EQ(native.gpr[r], interpreted.gpr[r]) << "r" << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Built, LoaderProgram, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
