// The dispatcher's reports: the per-frame entry counts of the two watched functions with
// their JSON, the PC-table preload report closed at game entry, and the function-entry
// record's hand-over to text translation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "enhance/text_xlate.h"
#include "enhance/widescreen.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/dispatch/watched_entries.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/codegen.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

class DispatchReport : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        psx::watched_entries_reset();
        g_text_image_lo = 0x10000;
        g_overlay_region_floor = 0x98000;
    }
    void TearDown() override {
        psx::watched_entries_reset();
        fntrace_set_game_range(0);
    }
    CPUState ctx;
};

std::string json() {
    char buf[4096];
    const int n = dirty_ram_re954_json(buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
}

const char* const kEmpty = "  \"reentry_interp_8001A954\": {\"max_per_frame\":0,\"cur_frame\":4294967295,"
                           "\"cur_count\":0,\"history\":[]},\n";

TEST_F(DispatchReport, WatchedEntriesCountPerFrame) {
    // 0x8001A954: 3 entries in frame 7, 1 in frame 9, 2 in frame 10 so far; its kuseg alias
    // counts. 0x80046264: 2 in frame 9. Another PC counts nowhere.
    struct Entry {
        uint32_t pc, frame;
        uint64_t cycle;
    } entries[] = {
        {0x8001A954u, 7, 100}, {0x0001A954u, 7, 110},  {0x8001A954u, 7, 120}, {0x80046264u, 9, 130},
        {0x8001A954u, 9, 200}, {0x80046264u, 9, 210},  {0x80012345u, 9, 220}, {0x8001A954u, 10, 300},
        {0xA001A954u, 10, 310},
    };
    for (const Entry& e : entries) dirty_ram_watch_entry(e.pc, e.frame, e.cycle);
    EXPECT_EQ(json(), std::string(kEmpty) +
                          "  \"dispatch_8001A954\": {\"max_per_frame\":3,\"cur_frame\":10,\"cur_count\":2,"
                          "\"history\":[{\"f\":7,\"n\":3,\"cyc\":200},{\"f\":9,\"n\":1,\"cyc\":300}]},\n"
                          "  \"dispatch_80046264\": {\"max_per_frame\":0,\"cur_frame\":9,\"cur_count\":2,"
                          "\"history\":[]},\n");
}

TEST_F(DispatchReport, WatchedHistoryKeepsTheLast32FramesOldestFirst) {
    for (uint32_t f = 1; f <= 40; ++f)
        for (uint32_t k = 0; k < f % 5 + 1; ++k) dirty_ram_watch_entry(0x80046264u, f, 1000u * f);
    const PsxFrameEntryCounter& c = psx::watched_entry_counter(1);
    EXPECT_EQ(c.closed, 39u);
    EXPECT_EQ(c.max_per_frame, 5u);
    EXPECT_EQ(c.cur_frame, 40u);
    EXPECT_EQ(c.cur_count, 1u); // 40 % 5 + 1
    const std::string text = json();
    // Frames 8 to 39 remain; frame 8 closed at frame 9's first entry (cycle 9000) with 4.
    EXPECT_NE(text.find("\"history\":[{\"f\":8,\"n\":4,\"cyc\":9000},{\"f\":9,\"n\":5,"), std::string::npos);
    EXPECT_NE(text.find("{\"f\":39,\"n\":5,\"cyc\":40000}]},\n"), std::string::npos);
    EXPECT_EQ(text.find("\"f\":7,"), std::string::npos);
}

TEST_F(DispatchReport, JsonIsCutAtTheBufferEnd) {
    char buf[16];
    EXPECT_EQ(dirty_ram_re954_json(buf, sizeof buf), 15);
    EXPECT_EQ(std::string(buf), std::string(kEmpty).substr(0, 15));
    EXPECT_EQ(dirty_ram_re954_json(nullptr, 10), 0);
}

// The dispatcher counts the watched function whatever becomes of the dispatch: here the
// clean kernel-area alias is refused, and still counted in its frame.
TEST_F(DispatchReport, TheDispatcherCountsWatchedEntries) {
    s_frame_count = 12;
    dirty_ram_dispatch(&ctx, 0x8001A954u, 0);
    dirty_ram_dispatch(&ctx, 0x8001A954u, 0);
    s_frame_count = 13;
    dirty_ram_dispatch(&ctx, 0x8001A954u, 0);
    const PsxFrameEntryCounter& c = psx::watched_entry_counter(0);
    EXPECT_EQ(c.max_per_frame, 2u);
    EXPECT_EQ(c.cur_frame, 13u);
    EXPECT_EQ(c.cur_count, 1u);
    ASSERT_EQ(c.closed, 1u);
    EXPECT_EQ(c.history[0].frame, 12u);
    EXPECT_EQ(c.history[0].count, 2u);
}

// Four tabled PCs before game entry (kernel 0x500, text 0x20000 twice over, overlay
// 0x98000 and 0xA0000): the report sums them per place and the table keeps only PCs.
TEST_F(DispatchReport, GameEntryClosesThePcTableReport) {
    struct Row {
        uint32_t pc;
        uint64_t dispatches, instructions, distinct;
    } rows[] = {{0x00000500u, 4, 40, 2},
                {0x80020000u, 10, 100, 3},
                {0x80020010u, 1, 5, 1},
                {0x80098000u, 7, 70, 7},
                {0x000A0000u, 2, 20, 1},
                {0x80030000u, 0, 0, 0}}; // tabled, never run: not counted
    for (size_t i = 0; i < std::size(rows); ++i) {
        PsxDirtyPcEntry& e = g_dirty_ram_pc_table[100 + i];
        e = {};
        e.pc = rows[i].pc;
        e.dispatches = rows[i].dispatches;
        e.instructions = rows[i].instructions;
        e.distinct = rows[i].distinct;
        e.crc = 0xABCD;
        e.ra = 0x80010000u;
    }
    g_dirty_ram_blocks_run = 11;
    g_dirty_ram_insns_run = 222;
    g_dirty_ram_aborts = 3;
    g_dirty_ram_guard_yields = 4;
    g_dirty_ram_native_handoffs = 5;
    uint64_t misses[2][11];
    overlay_loader_get_miss_reasons(misses[0], misses[1]);
    s_frame_count = 77;

    fntrace_set_game_range(0x80018000u);
    fntrace_mark_game_started(&ctx);
    PsxPcTablePreload r{};
    dirty_ram_pc_table_preload(&r);
    EXPECT_EQ(r.game_started, 1u);
    EXPECT_EQ(r.frame, 77u);
    EXPECT_EQ(r.addresses[0], 1u);
    EXPECT_EQ(r.addresses[1], 2u);
    EXPECT_EQ(r.addresses[2], 2u);
    EXPECT_EQ(r.hits[0], 4u);
    EXPECT_EQ(r.hits[1], 11u);
    EXPECT_EQ(r.hits[2], 9u);
    EXPECT_EQ(r.entries[0], 2u);
    EXPECT_EQ(r.entries[1], 4u);
    EXPECT_EQ(r.entries[2], 8u);
    const uint64_t interp[5] = {11, 222, 3, 4, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.interpreter[i], interp[i]) << i;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 11; ++i) EXPECT_EQ(r.loader_misses[b][i], misses[b][i]);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const PsxDirtyPcEntry& e = g_dirty_ram_pc_table[100 + i];
        EXPECT_EQ(e.pc, rows[i].pc);
        if (rows[i].dispatches)
            EXPECT_EQ(e.dispatches + e.instructions + e.distinct + e.crc + e.ra, 0u) << "counts cleared";
        else
            EXPECT_EQ(e.crc, 0xABCDu) << "an entry never run is left alone";
    }

    // Later closes fold only what ran since, and keep the counters of game entry.
    g_dirty_ram_pc_table[101].dispatches = 5;
    g_dirty_ram_pc_table[101].distinct = 1;
    g_dirty_ram_blocks_run = 99;
    dirty_ram_pc_table_game_load();
    dirty_ram_pc_table_preload(&r);
    EXPECT_EQ(r.addresses[1], 3u);
    EXPECT_EQ(r.hits[1], 16u);
    EXPECT_EQ(r.entries[1], 5u);
    EXPECT_EQ(r.interpreter[0], 11u);
    dirty_ram_pc_table_preload(nullptr); // nothing to copy into
}

// The table comes as untouched zero pages: nothing tabled yet, game entry closes an empty
// report, and a PC dispatched afterwards is tabled and counted from there.
TEST_F(DispatchReport, AnUntouchedPcTableClosesAnEmptyReport) {
    fntrace_set_game_range(0x80018000u);
    fntrace_mark_game_started(&ctx);
    PsxPcTablePreload r{};
    dirty_ram_pc_table_preload(&r);
    EXPECT_EQ(r.game_started, 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.addresses[i], 0u) << i;
        EXPECT_EQ(r.hits[i], 0u) << i;
        EXPECT_EQ(r.entries[i], 0u) << i;
    }
    ASSERT_NE(g_dirty_ram_pc_table, nullptr);
    for (uint32_t i = 0; i < PSX_DIRTY_PC_TABLE_SIZE; i += 4099) EXPECT_EQ(g_dirty_ram_pc_table[i].pc, 0u) << i;
}

TEST_F(DispatchReport, FunctionEntriesReachTextTranslation) {
    // With capture on the hook counts every call it is handed.
    psx::text_xlate::reset_for_tests();
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    text_xlate_init(nullptr, nullptr);
    unsetenv("PSX_XLATE_CAPTURE");
    fntrace_record(&ctx, 0x80012340u);
    fntrace_record(&ctx, 0x80045670u);
    char buf[1024];
    text_xlate_debug_json("stats", buf, sizeof buf);
    psx::text_xlate::reset_for_tests();
    EXPECT_NE(std::string(buf).find("\"capture\":true"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find("\"calls\":2,"), std::string::npos) << buf;
}

} // namespace
