// Code loaded at run time, end to end: a guest program copies a function above the overlay
// floor and calls it. The first run interprets it and the capture records it; the
// background compile (the composed command: tools/compile_overlays.py and the generator,
// staged in overlay_toolchain/ as the product ships them) publishes its shard;
// after the rescan the next run calls it natively with the same result. With a tcc at hand
// the first build is tcc's, and the run that follows at once builds gcc's, which the loader
// takes up in the same session.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/prepare/preparation_worker.h"
#include "tools/guest/guest_abi.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "support/child_process.h"
#include "support/shard_files.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

// The fold the copied function computes, worked on the host.
uint32_t expected_fold() {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 100; ++i) v = (v * 33u) ^ i;
    return v;
}

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

uint32_t run_once(CPUState& ctx) {
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(fs::path(VDZ_GUEST_DIR) / "overlay_call.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    EXPECT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
    return psx_read_word(GUEST_VALUE_ADDR);
}

std::string capture_test_read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool tcc_installed() { return vdz_test::run_child({"sh", "-c", "command -v tcc"}).exit_status == 0; }

// The one shard library of a cache tier.
fs::path shard_of_tier(const fs::path& cache, const char* tier) {
    const std::vector<fs::path> found = vdz_test::shard_libraries(cache, "UNKNOWN", tier);
    return found.size() == 1 ? found[0] : fs::path();
}

bool library_loaded(const fs::path& so) {
    void* h = dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

std::string status_json() {
    char status[16384];
    autocompile_status_json(status, sizeof status);
    return status;
}

// Waits for the running command and collects it (the poll rescans the cache).
std::string finish_run() {
    psx::autocompile_wait_for_tests();
    autocompile_poll_main();
    return status_json();
}

TEST(OverlayAutocompile, CapturedCodeRunsNativelyAfterTheBackgroundCompile) {
    vdz_test::TempDir tmp;
    const fs::path store = tmp / "overlay_captures.json", cache = tmp / "cache";
    fs::create_directories(cache);
    psx::overlay_capture_reset_for_tests();
    psx::autocompile_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    ASSERT_TRUE(overlay_capture_set_path(store.c_str()));
    overlay_capture_set_enabled(1);
    ASSERT_EQ(overlay_loader_init(cache.c_str(), "UNKNOWN", 0), 1);

    CPUState ctx;
    const uint32_t interpreted = run_once(ctx);
    EXPECT_EQ(interpreted, expected_fold());
    EXPECT_FALSE(overlay_loader_is_candidate(0x80100000u));

    // The game has started and a load was noted: the store can be written.
    fntrace_restore_game_started(1);
    const uint8_t byte = 0;
    overlay_capture_on_dma(0x1F0000, 1, &byte);
    // Only the copied function is captured, so native entries can come from nothing else.
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, 0x100000 / 32);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, 0x100000 / 32);
    overlay_capture_write_json();
    EXPECT_EQ(std::string(capture_test_read(store)).find("\"load_addr\": \"0x80010000\""), std::string::npos);
    ASSERT_TRUE(fs::exists(store));

    autocompile_set_cache_paths(cache.c_str(), store.c_str());
    // The command the preparation worker composes for the toolchain staged beside the program.
    const fs::path T = fs::path(VDZ_BINARY_DIR) / "overlay_toolchain";
    psx::prepare::AutocompilePaths paths{T / "python" / "bin" / "python3",
                                         T,
                                         store,
                                         T / "vavadadiz-game",
                                         cache,
                                         fs::path(),
                                         T / "tcc" / "tcc",
                                         std::nullopt,
                                         false};
    const std::vector<std::string> cmd = psx::prepare::compose_autocompile_command(paths, "gcc");
    testing::internal::CaptureStdout();
    psx::autocompile_configure_program(cmd, tmp.path().c_str());
    testing::internal::GetCapturedStdout(); // the interpreter line
    ASSERT_TRUE(autocompile_request());
    std::string status = finish_run();
    const bool quick = tcc_installed();
    EXPECT_NE(status.find("\"fails\":0,"), std::string::npos) << status;
    if (quick) {
        // tcc built it: the run said one unit waits for gcc, and the poll started that run.
        EXPECT_NE(status.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1"), std::string::npos)
            << status;
        EXPECT_NE(status.find("\"state\":\"running\",\"runs\":2,"), std::string::npos) << status;
        EXPECT_FALSE(shard_of_tier(cache, "tcc").empty());
    } else {
        EXPECT_NE(status.find("\"last_exit\":0,\"consecutive_fails\":0,"), std::string::npos) << status;
        EXPECT_NE(status.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1\n"), std::string::npos) << status;
    }

    uint64_t before = native_entries();
    uint32_t native = run_once(ctx);
    EXPECT_TRUE(overlay_loader_is_candidate(0x80100000u));
    EXPECT_GT(native_entries(), before);
    EXPECT_EQ(native, interpreted);

    if (quick) {
        EXPECT_TRUE(library_loaded(shard_of_tier(cache, "tcc")));
        status = finish_run();
        EXPECT_NE(status.find("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=0"), std::string::npos)
            << status;
        EXPECT_NE(status.find("\"state\":\"idle\",\"runs\":2,\"fails\":0,\"rescans\":2,"), std::string::npos)
            << status;
        const fs::path gcc = shard_of_tier(cache, "gcc");
        ASSERT_FALSE(gcc.empty());
        // The session takes the gcc build up: it heads the entry's candidates and runs.
        before = native_entries();
        native = run_once(ctx);
        EXPECT_GT(native_entries(), before);
        EXPECT_EQ(native, interpreted);
        EXPECT_TRUE(library_loaded(gcc));
        char json[4096];
        ASSERT_GT(overlay_loader_dump_candidates_at(0x80100000u, json, sizeof json), 0);
        const std::string candidates = json;
        const size_t dll = candidates.find("\"dll\":");
        ASSERT_NE(dll, std::string::npos) << candidates;
        EXPECT_EQ(candidates.substr(dll, 7), "\"dll\":1") << "the gcc build is the second library: " << candidates;
    }

    // A run with nothing new builds nothing: the shard in the cache is left as it is.
    const fs::path kept = shard_of_tier(cache, "gcc");
    const auto stamp = fs::last_write_time(kept);
    ASSERT_TRUE(autocompile_request());
    status = finish_run();
    EXPECT_NE(status.find(quick ? "PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1 PENDING=0"
                                : "PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1\n"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find("\"state\":\"idle\""), std::string::npos) << status;
    EXPECT_EQ(fs::last_write_time(kept), stamp);

    psx::autocompile_reset_for_tests();
    psx::overlay_capture_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    fntrace_restore_game_started(0);
}

} // namespace
