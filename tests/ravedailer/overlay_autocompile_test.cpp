// Code loaded at run time, end to end: a guest program copies a function above the overlay
// floor and calls it. The first run interprets it and the capture records it; the
// background compile (the composed command: tools/compile_overlays.py and the generator,
// staged in overlay_toolchain/ as the product ships them) publishes its shard;
// after the rescan the next run calls it natively with the same result.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/prepare/preparation_worker.h"
#include "tools/guest/guest_abi.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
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
    ASSERT_TRUE(autocompile_request());
    psx::autocompile_wait_for_tests();
    autocompile_poll_main(); // collects the run and rescans the cache
    testing::internal::GetCapturedStdout();
    char status[16384];
    autocompile_status_json(status, sizeof status);
    EXPECT_NE(std::string(status).find("\"last_exit\":0,\"consecutive_fails\":0,"), std::string::npos) << status;
    EXPECT_NE(std::string(status).find("\"shard_result_seen\":1"), std::string::npos) << status;

    const uint64_t before = native_entries();
    const uint32_t native = run_once(ctx);
    EXPECT_TRUE(overlay_loader_is_candidate(0x80100000u));
    EXPECT_GT(native_entries(), before);
    EXPECT_EQ(native, interpreted);

    psx::autocompile_reset_for_tests();
    psx::overlay_capture_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    fntrace_restore_game_started(0);
}

} // namespace
