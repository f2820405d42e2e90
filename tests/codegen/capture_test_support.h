// A fresh machine with empty evidence and a capture store in a temp directory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codegen/capture/autocapture.h"
#include "codegen/capture/overlay_capture.h"
#include "codegen/loader/autocompile.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "support/temp_dir.h"

namespace capture_test {

// A file that can't be opened reads as an empty string, so a comparison of two slurped files
// should be backed by a check that one has content.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Evidence the interpreter and dispatcher would leave: executed words and dispatches.
inline void executed(uint32_t phys) {
    // One bit stands for one word: 0x101010 is word 0x40404, which is bit 4 of byte 0x8080.
    const uint32_t w = phys >> 2;
    g_dirty_ram_exec_pc_bitmap[w >> 3] |= (uint8_t)(1u << (w & 7));
    // One bit stands for one 4 KB page: 0x101010 lies in page 0x101, which is bit 1 of byte 0x20.
    g_dirty_ram_exec_page_bitmap[phys >> 15] |= (uint8_t)(1u << ((phys >> 12) & 7));
}
// Marks the word in the overall dispatch bitmap and in that of one plane. It doesn't mark the word
// as executed; a test that needs both calls both helpers.
inline void dispatched(uint32_t phys, int plane) {
    const uint32_t w = phys >> 2;
    g_dirty_ram_dispatch_pc_bitmap[w >> 3] |= (uint8_t)(1u << (w & 7));
    g_dirty_ram_dispatch_seg_bitmap[plane][w >> 3] |= (uint8_t)(1u << (w & 7));
}

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::overlay_capture_reset_for_tests();
        psx::autocompile_reset_for_tests();
        psx_ram_reset_size_request();
        psx_ram_apply_size_request();
        psx_memory_reset();
        dirty_ram_reset_for_boot();
        psx::dirty_ram_dispatch_reset_for_tests();
        std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
        std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
        // Each test begins before the game has started and has to call start_game itself to get
        // anything recorded.
        fntrace_restore_game_started(0);
        store = (tmp.path() / "caps" / "overlay_captures.json").string();
        std::filesystem::create_directories(tmp.path() / "caps");
        ASSERT_TRUE(overlay_capture_set_path(store.c_str()));
        overlay_capture_set_enabled(1);
    }
    void TearDown() override {
        // The temp directory is a member and is removed after TearDown, so these resets run while
        // it still exists.
        psx::overlay_capture_reset_for_tests();
        psx::autocompile_reset_for_tests();
        fntrace_restore_game_started(0);
    }

    // The first load after the game started sets the latch.
    void start_game() {
        fntrace_restore_game_started(1);
        const uint8_t byte = 0;
        // This load stays in the load list, so tests that count entries start from one.
        overlay_capture_on_dma(0x1F0000, 1, &byte);
    }

    vdz_test::TempDir tmp;
    std::string store;
};

} // namespace capture_test
