// Precise geometry with compiled code whose PGXP-tracked copies live in the shard's companion
// library: while they are not bound the loader leaves the shard to the interpreter, and once
// bound they leave every shadow the full interpreter leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "codegen/loader/tracked_copies.h"
#include "guest_programs.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/predecode.h"
#include "machine/gte/pgxp.h"
#include "machine/memory/bus.h"
#include "support/pgxp_record.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

OverlayTrackedCounts tracked_counts() {
    OverlayTrackedCounts c;
    overlay_loader_tracked_counts(&c);
    return c;
}

struct PgxpRun {
    vdz_test::PgxpRecord pgxp;
    uint32_t result = 0;
    uint64_t native = 0; // functions entered natively
    uint64_t direct = 0; // of those, called straight from compiled code
    uint64_t cycles = 0;
};

// prog with PGXP and its CPU mode on (unless pgxp is false), through the loader serving cache
// (none: interpreted by the full interpreter, an implementation of the same rules of its own).
PgxpRun run_with_pgxp(const GuestProgramInfo& prog, const fs::path& cache, bool pgxp = true) {
    PgxpRun run;
    CPUState ctx;
    psx::overlay_loader_reset_for_tests();
    if (!cache.empty()) {
        EXPECT_EQ(overlay_loader_init(cache.c_str(), "loader-test", 0), 1);
    }
    vdz_test::reset_machine(&ctx);
    pgxp_set_enabled(pgxp);
    pgxp_set_cpu_mode(pgxp);
    psx::predecode_set_enabled(!cache.empty());
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(prog.exe_path, &exe), "");
    const uint64_t before = native_entries();
    uint64_t direct_before = 0, direct = 0;
    overlay_loader_direct_call_counts(&direct_before, nullptr);
    vdz_test::run_guest(&ctx, exe.entry);
    psx::predecode_set_enabled(true);
    run.native = native_entries() - before;
    overlay_loader_direct_call_counts(&direct, nullptr);
    run.direct = direct - direct_before;
    run.result = psx_read_word(GUEST_RESULT_ADDR);
    run.cycles = psx_get_cycle_count();
    run.pgxp = vdz_test::record_pgxp();
    pgxp_set_cpu_mode(0);
    pgxp_set_enabled(0);
    return run;
}

void expect_same_shadows(const PgxpRun& got, const PgxpRun& want) { vdz_test::expect_same_pgxp(got.pgxp, want.pgxp); }

fs::path shard_cache(const GuestProgramInfo& prog) { return fs::path(VDZ_PROGRAM_CACHES) / "loader-test" / prog.name; }

class TrackedCopies : public ::testing::TestWithParam<GuestProgramInfo> {};

// The build made each program's companion with its shard: the loader binds it at the first
// dispatch with PGXP on, and the tracked copies tell PGXP what the interpreter tells it.
TEST_P(TrackedCopies, BoundCopiesLeaveTheShadowsTheFullInterpreterLeaves) {
    const GuestProgramInfo& prog = GetParam();
    const PgxpRun interpreted = run_with_pgxp(prog, {});
    ASSERT_EQ(interpreted.result & 0xFFFF0000u, GUEST_DONE_MAGIC & 0xFFFF0000u);
    const PgxpRun native = run_with_pgxp(prog, shard_cache(prog));
    const OverlayTrackedCounts c = tracked_counts();
    psx::overlay_loader_reset_for_tests();
    EXPECT_EQ(c.bound, 1);
    EXPECT_EQ(c.builds, 0u) << "the cache's companion was not bound";
    EXPECT_GT(native.native, 0u) << "no function ran natively";
    EXPECT_EQ(native.result, interpreted.result);
    EXPECT_EQ(native.cycles, interpreted.cycles);
    expect_same_shadows(native, interpreted);
    // The tracked copies call each other as the shard's functions do without PGXP.
    const PgxpRun plain = run_with_pgxp(prog, shard_cache(prog), false);
    psx::overlay_loader_reset_for_tests();
    EXPECT_EQ(native.native, plain.native);
    EXPECT_EQ(native.direct, plain.direct);
}

INSTANTIATE_TEST_SUITE_P(Built, TrackedCopies, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

// A shard generated without its companion: with no builder, and with a build that cannot
// succeed, it stays interpreted and the run still gives the interpreter's shadows; with the
// generator as the builder, the companion is built from the kept sources and bound.
TEST(TrackedCopiesOnDemand, AShardWithoutItsCompanionRunsInterpretedUntilTheBuildBindsIt) {
    const GuestProgramInfo* prog = nullptr;
    for (size_t i = 0; i < kGuestProgramCount; ++i)
        if (std::strcmp(kGuestPrograms[i].name, "cpu_mix_O2") == 0) prog = &kGuestPrograms[i];
    ASSERT_NE(prog, nullptr);
    vdz_test::TempDir tmp;
    const fs::path cache = tmp.path() / "cache";
    fs::copy(shard_cache(*prog), cache, fs::copy_options::recursive);
    fs::path companion;
    for (const auto& e : fs::recursive_directory_iterator(cache))
        if (e.path().string().ends_with(".pgxp.so")) companion = e.path();
    ASSERT_FALSE(companion.empty());
    fs::remove(companion);
    const PgxpRun interpreted = run_with_pgxp(*prog, {});

    const std::vector<std::string> generator = {"python3",   "-B",      "-m",        "tools.ravedailer",
                                                "companion", "{shard}", "--include", VDZ_SOURCE_DIR};
    const struct {
        const char* what;
        std::vector<std::string> words;
        bool garbage; // a companion file that is no library stands where the build writes
        bool binds;
    } cases[] = {
        {"no builder", {}, false, false},
        {"a build that fails", {"false", "{shard}"}, false, false},
        {"the generator", generator, false, true},
        {"the generator over a file that is no library", generator, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        psx::overlay_loader_reset_for_tests(); // the last case's companion closed before it is replaced
        if (k.garbage) {
            vdz_test::write_file(companion.string() + ".tmp", "not a library\n");
            fs::rename(companion.string() + ".tmp", companion);
        }
        psx::overlay_tracked_build_configure(k.words, VDZ_SOURCE_DIR);
        // The first run asks for the build and finishes interpreted; the next finds its end.
        const PgxpRun first = run_with_pgxp(*prog, cache);
        EXPECT_EQ(first.native, 0u) << "compiled code ran without its tracked copies";
        EXPECT_EQ(first.cycles, interpreted.cycles);
        expect_same_shadows(first, interpreted);
        psx::overlay_tracked_build_wait();
        EXPECT_EQ(fs::exists(companion), k.binds);
        psx::overlay_loader_reset_for_tests();
        const PgxpRun second = run_with_pgxp(*prog, cache);
        const OverlayTrackedCounts c = tracked_counts();
        EXPECT_EQ(c.bound, k.binds ? 1 : 0);
        EXPECT_EQ(second.native > 0, k.binds);
        EXPECT_EQ(second.result, interpreted.result);
        expect_same_shadows(second, interpreted);
        psx::overlay_tracked_build_wait();
    }
    psx::overlay_tracked_build_configure({}, "");
    psx::overlay_loader_reset_for_tests();
    // PGXP off: the shard runs natively whatever its companion.
    fs::remove(companion);
    CPUState ctx;
    ASSERT_EQ(overlay_loader_init(cache.c_str(), "loader-test", 0), 1);
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(prog->exe_path, &exe), "");
    const uint64_t before = native_entries();
    vdz_test::run_guest(&ctx, exe.entry);
    EXPECT_GT(native_entries(), before);
    EXPECT_EQ(tracked_counts().builds, 0u);
    psx::overlay_loader_reset_for_tests();
}

// The exit of the host stops a build under way: its process group is ended and the thread
// joined, however long the build would have taken.
TEST(TrackedCopiesOnDemand, TheStopEndsABuildUnderWay) {
    const GuestProgramInfo* prog = vdz_find_guest_program("cpu_mix_O2");
    ASSERT_NE(prog, nullptr);
    vdz_test::TempDir tmp;
    const fs::path cache = tmp.path() / "cache";
    fs::copy(shard_cache(*prog), cache, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(cache))
        if (e.path().string().ends_with(".pgxp.so")) fs::remove(e.path());
    // A build that would outlast the test's timeout, in a shell of its own whose child
    // sleeps: only the group's end stops both.
    psx::overlay_tracked_build_configure({"sh", "-c", "sleep 600; exit 0", "{shard}"}, VDZ_SOURCE_DIR);
    const PgxpRun run = run_with_pgxp(*prog, cache);
    EXPECT_EQ(run.native, 0u);
    EXPECT_EQ(tracked_counts().building, 1);
    overlay_tracked_build_shutdown();
    psx::overlay_tracked_build_wait();
    // The next session finds no companion and its build fails at once.
    psx::overlay_tracked_build_configure({"false"}, "");
    psx::overlay_loader_reset_for_tests();
    const PgxpRun again = run_with_pgxp(*prog, cache);
    psx::overlay_tracked_build_wait();
    EXPECT_EQ(again.native, 0u);
    psx::overlay_tracked_build_configure({}, "");
    psx::overlay_loader_reset_for_tests();
}

} // namespace
