// The disc, tray, game-menu and drive-timing commands over the real tray and game menu,
// with the drive behind the tray's neighbours.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "debug/server/debug_server.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "frontend/frame/load_acceleration.h"
#include "frontend/menus/game_menu.h"
#include "frontend/present/present_records.h"
#include "frontend/session/disc_tray.h"
#include "machine/dma/dma_diagnostics.h"
#include "machine/dma/dma_internal.h"
#include "machine/seams/frontend.h"

namespace {

using namespace psx::frontend;
using psx::debug::run_request;

nlohmann::json reply(const std::string& line) { return nlohmann::json::parse(run_request(line.c_str())); }

// The drive state that the tray's neighbours read and change. By default the roster has two discs
// with the first selected; discs are numbered from 1.
struct FakeDrive {
    int count = 2;
    int selected = 1;
    int reinserts = 0;
};
// The neighbour lambdas capture nothing, so the state they share with the tests has to be global.
FakeDrive g_drive_fake;

class DiscCommands : public ::testing::Test {
  protected:
    // The tray and the menu outlive a test, so both are reset and the fake drive is rebuilt first;
    // otherwise events and selections from one test would show up in the next one's counts.
    void SetUp() override {
        disc_tray_reset();
        game_menu_reset();
        g_drive_fake = FakeDrive{};
        DiscTrayNeighbours& n = disc_tray_neighbours();
        n.roster_count = [] { return g_drive_fake.count; };
        // The quotes in the first path make the disc list prove that paths are escaped in the JSON
        // reply.
        n.roster_path = [](int d) { return d == 1 ? "/discs/one \"a\".cue" : "/discs/two.cue"; };
        n.selected = [] { return g_drive_fake.selected; };
        // This accepts any number, so when disc 3 is refused below, the range check was made
        // before the drive was reached.
        n.select = [](int disc) {
            g_drive_fake.selected = disc;
            return 1;
        };
        n.reinsert = [] { ++g_drive_fake.reinserts; };
        n.netplay_active = [] { return 0; };
        n.rewind_discard_history = [] { return 0; };
        n.cycle_count = [] { return uint64_t{0}; };
        n.note_slots_changed = [] {};
    }
    // The neighbours stay pointed at the fake while menu and tray are reset, so the test's open
    // menu and logged events do not stay behind.
    void TearDown() override {
        game_menu_reset();
        disc_tray_reset();
    }
};

TEST_F(DiscCommands, SelectOutsideTheRosterIsLoggedAndZeroOnlyReports) {
    // Disc 0 is a pure query: it reports the roster and the selection, and the empty log read
    // afterwards shows that no tray event was made.
    auto j = reply("{\"cmd\":\"disc_select\",\"id\":1,\"n\":0}");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["count"], 2);
    EXPECT_EQ(j["selected"], 1);
    EXPECT_EQ(j["discs"][0], "/discs/one \"a\".cue");
    EXPECT_EQ(reply("{\"cmd\":\"disc_tray_log\",\"id\":2}")["total"], 0);
    // One past the two-disc roster: the request is refused and disc 1 stays selected, yet the
    // attempt is logged.
    j = reply("{\"cmd\":\"disc_select\",\"id\":3,\"n\":3}");
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["selected"], 1);
    j = reply("{\"cmd\":\"disc_select\",\"id\":4,\"n\":2}");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["selected"], 2);
    j = reply("{\"cmd\":\"disc_tray_log\",\"id\":5}");
    // Events run oldest first: the refused request for 3, then the change from 1 to 2. The query
    // for 0 left none.
    ASSERT_EQ(j["events"].size(), 2u);
    EXPECT_EQ(j["events"][0]["origin"], "debug_select");
    EXPECT_EQ(j["events"][0]["result"], "out_of_range");
    EXPECT_EQ(j["events"][0]["requested"], 3);
    EXPECT_EQ(j["events"][1]["result"], "ok");
    EXPECT_EQ(j["events"][1]["from"], 1);
    EXPECT_EQ(j["events"][1]["to"], 2);

    // An empty roster is a different failure from a number out of range: the reply carries an
    // error text and no selection fields.
    g_drive_fake.count = 0;
    EXPECT_EQ(run_request("{\"cmd\":\"disc_select\",\"id\":6,\"n\":1}"),
              "{\"id\":6,\"ok\":false,\"error\":\"no multi-disc roster registered\"}\n");
}

TEST_F(DiscCommands, ReinsertCyclesTheTrayWithoutARoster) {
    // Reinserting does not depend on a roster, so it succeeds with a count of 0 and reaches the
    // drive exactly once.
    g_drive_fake.count = 0;
    EXPECT_EQ(reply("{\"cmd\":\"cd_reinsert\",\"id\":1}")["ok"], true);
    EXPECT_EQ(g_drive_fake.reinserts, 1);
    const auto j = reply("{\"cmd\":\"disc_tray_log\",\"id\":2}");
    ASSERT_EQ(j["events"].size(), 1u);
    EXPECT_EQ(j["events"][0]["origin"], "debug_reinsert");
    EXPECT_EQ(j["events"][0]["result"], "ok");
}

TEST_F(DiscCommands, RuntimeMenuOpsAnswerTheSameKeys) {
    // The steps below need a menu to act on, so the test stops here if there is none.
    ASSERT_NE(psx_runtime_menu_init(), nullptr);
    // The steps form one session: each starts from the state the previous one left, so their order
    // matters. open and tray_events are the values expected after the step, and tray_events keeps
    // adding up. Selecting disc 2 leaves it at 0; the insert raises it to 1 and closes the menu.
    const struct {
        const char* args;
        bool ok;
        int open;
        int tray_events;
    } steps[] = {
        {",\"op\":\"insert\"", false, 0, 0}, // closed: nothing reaches the tray
        {",\"op\":\"select\",\"n\":2", false, 0, 0},
        {",\"op\":\"open\"", true, 1, 0},
        {",\"op\":\"select\",\"n\":3", false, 1, 0},
        {",\"op\":\"select\",\"n\":2", true, 1, 0},
        {",\"op\":\"input\",\"button\":99", true, 1, 0},
        {",\"op\":\"bogus\"", false, 1, 0},
        {"", true, 1, 0},
        {",\"op\":\"insert\"", true, 0, 1},
        {",\"op\":\"status\"", true, 0, 1},
    };
    for (const auto& s : steps) {
        const auto j = reply(std::string("{\"cmd\":\"runtime_menu\",\"id\":1") + s.args + "}");
        EXPECT_EQ(j["ok"], s.ok) << s.args;
        EXPECT_EQ(j["open"], s.open) << s.args;
        EXPECT_EQ(j["tray_events"], s.tray_events) << s.args;
        // A refused or unknown op is told by ok alone; the reply keeps its usual keys and gains no
        // error key.
        EXPECT_FALSE(j.contains("error")) << s.args;
        for (const char* key : {"selected", "mounted", "last_result"}) EXPECT_TRUE(j.contains(key)) << s.args << key;
    }
    // Disc 2 was chosen in the menu several steps before the insert, so the choice has to survive
    // the steps between.
    EXPECT_EQ(g_drive_fake.selected, 2);
}

TEST(DriveCommands, InstantRateClampsAndZeroLeavesIt) {
    // The rate is a process-wide setting, kept here so that the last line can put it back.
    const int32_t before = cdrom_get_instant_rate();
    EXPECT_EQ(reply("{\"cmd\":\"cdrom_instant_rate\",\"id\":1,\"n\":0}")["instant_max_per_frame"], before);
    // 100000 is cut to the upper limit of 4096, and the following request with 0 shows that the
    // limited value was stored.
    EXPECT_EQ(reply("{\"cmd\":\"cdrom_instant_rate\",\"id\":2,\"n\":100000}")["instant_max_per_frame"], 4096);
    EXPECT_EQ(reply("{\"cmd\":\"cdrom_instant_rate\",\"id\":3,\"n\":0}")["instant_max_per_frame"], 4096);
    cdrom_set_instant_rate(before);
}

TEST(DriveCommands, BurstsNewestFirstAndCountZeroKeepsOne) {
    // Each round notes two reads four frames apart and then jumps about a thousand frames, which
    // is enough of a gap to begin a new burst.
    for (uint64_t start : {1000u, 2000u, 3000u}) {
        s_frame_count = start;
        psx::cdrom::note_read_burst(0);
        s_frame_count = start + 4;
        psx::cdrom::note_read_burst(1);
    }
    s_frame_count = 0;
    auto j = reply("{\"cmd\":\"cdrom_bursts\",\"id\":1,\"count\":0}");
    ASSERT_EQ(j["bursts"].size(), 1u);
    EXPECT_EQ(j["bursts"][0]["start_frame"], 3000);
    // The length counts both end frames: 3000 to 3004 is 5.
    EXPECT_EQ(j["bursts"][0]["frames"], 5);
    EXPECT_EQ(j["bursts"][0]["sectors"], 2);
    j = reply("{\"cmd\":\"cdrom_bursts\",\"id\":2,\"count\":2}");
    // Bursts run newest first, so ones left by earlier tests could only come after these.
    ASSERT_EQ(j["bursts"].size(), 2u);
    EXPECT_EQ(j["bursts"][1]["start_frame"], 2000);
}

TEST(DriveCommands, ReadLogFiltersButCountsWhatItExamined) {
    const uint32_t base = cd_dma_log_get_total();
    for (int32_t lba : {50, 100, 150, 200, 250, -1})
        psx::dma::cd_log_append(lba, 0x80010000u + static_cast<uint32_t>(lba), 2048);
    // cd_log_append keeps no entry without an LBA
    const uint32_t added = cd_dma_log_get_total() - base;
    // The tail takes the last five entries, LBAs 50 to 250, as -1 was not kept. count reports
    // those five examined, while the inclusive range lets 100, 150 and 200 through.
    auto j = reply("{\"cmd\":\"cd_read_log\",\"id\":1,\"tail\":5,\"lba_lo\":100,\"lba_hi\":200}");
    EXPECT_EQ(j["count"], 5);
    ASSERT_EQ(j["entries"].size(), 3u) << added;
    EXPECT_EQ(j["entries"][0]["lba"], 100);
    EXPECT_EQ(j["entries"][2]["lba"], 200);
    // The destination was built as 0x80010000 plus the LBA, and 100 is 0x64.
    EXPECT_EQ(j["entries"][0]["dest"], "0x80010064");
    j = reply("{\"cmd\":\"cd_read_log\",\"id\":2,\"tail\":5,\"max_entries\":2}");
    ASSERT_EQ(j["entries"].size(), 2u);
    // max_entries cuts at the newer end: the list starts at the oldest of the five, 50, and stops
    // after two.
    EXPECT_EQ(j["entries"][0]["lba"], 50);
}

TEST(DriveCommands, SwitchesMoveOnlyOnZeroOrOne) {
    // Both switches are process globals, saved here and written back after the checks.
    const int32_t loads = g_turbo_loads_enabled, sink = g_turbo_audio_sink_enabled;
    EXPECT_EQ(reply("{\"cmd\":\"turbo_loads\",\"id\":1,\"n\":1}")["enabled"], 1);
    // 7 is neither 0 nor 1, so the switch keeps the 1 set just before.
    EXPECT_EQ(reply("{\"cmd\":\"turbo_loads\",\"id\":2,\"n\":7}")["enabled"], 1);
    EXPECT_EQ(reply("{\"cmd\":\"turbo_loads\",\"id\":3,\"n\":0}")["enabled"], 0);
    EXPECT_EQ(reply("{\"cmd\":\"turbo_audio_sink\",\"id\":4,\"n\":1}")["enabled"], 1);
    EXPECT_TRUE(reply("{\"cmd\":\"turbo_audio_sink\",\"id\":5}").contains("discarded_spu_frames"));
    g_turbo_loads_enabled = loads;
    g_turbo_audio_sink_enabled = sink;
    const auto j = reply("{\"cmd\":\"cd_overwrite\",\"id\":6}");
    EXPECT_EQ(j["overwrites"], 0);
    // With nothing overwritten the last record is still present, its fields reading zero.
    EXPECT_EQ(j["last"]["new_int"], 0);
    const LoadTransitionRecord edge = {42, 7, 3, 1, 1, 0};
    load_transition_push(&edge);
    load_transition_push(&edge);
    const auto lt = reply("{\"cmd\":\"load_transitions\",\"id\":7,\"count\":0}");
    // A count of 0 is raised to one edge here too.
    ASSERT_EQ(lt["edges"].size(), 1u);
    // The two pushed edges are identical, so only the sequence number, one below the total, tells
    // that the newest came back.
    EXPECT_EQ(lt["edges"][0]["seq"], lt["total"].get<uint64_t>() - 1);
    EXPECT_EQ(lt["edges"][0]["frame"], 42);
    EXPECT_EQ(lt["edges"][0]["load_run"], 3);
    EXPECT_TRUE(reply("{\"cmd\":\"cdrom_timing\",\"id\":9,\"reset\":1}")["ok"]);
}

} // namespace
