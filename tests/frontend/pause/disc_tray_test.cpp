// The disc tray: results, the log ring, the rewind history and the hook, first on a drive
// stand-in, then on the emulated CD-ROM drive with two discs genisoimage made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "frontend/session/disc_tray.h"
#include "frontend/menus/savestate_panel.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;

struct FakeDrive {
    int count = 0;
    int selected = 0;
    bool netplay = false;
    bool open_fails = false;
    int reinserts = 0;
    int selects = 0;
    int history = 5; // rewind snapshots held
    int slot_notes = 0;
    std::vector<std::pair<int, std::string>> hooks;
};
FakeDrive g_drive;
// Indexed by the disc number itself, which starts at 1, so slot 0 is filler that roster_path never
// hands out. A test that raises count above 3 needs more entries here, because the lambda checks
// only against count.
const char* const kPaths[] = {"", "/discs/one.cue", "/discs/two.cue", "/discs/three.cue"};

class DiscTray : public ::testing::Test {
  protected:
    void SetUp() override {
        disc_tray_reset();
        g_drive = FakeDrive{};
        DiscTrayNeighbours& n = disc_tray_neighbours();
        n.roster_count = [] { return g_drive.count; };
        n.roster_path = [](int disc) { return disc >= 1 && disc <= g_drive.count ? kPaths[disc] : nullptr; };
        n.selected = [] { return g_drive.selected; };
        n.select = [](int disc) {
            ++g_drive.selects;
            // A failed open leaves the drive empty instead of keeping the old disc, which is why a
            // failed change is logged with after equal to 0.
            if (g_drive.open_fails) {
                g_drive.selected = 0;
                return 0;
            }
            g_drive.selected = disc;
            return 1;
        };
        n.reinsert = [] { ++g_drive.reinserts; };
        n.netplay_active = [] { return g_drive.netplay ? 1 : 0; };
        // Returns how many snapshots were dropped, and the tray logs that number as discarded. The
        // first call gives 5 and a second would give 0.
        n.rewind_discard_history = [] {
            const int held = g_drive.history;
            g_drive.history = 0;
            return held;
        };
        // A constant, so the cycles field of a log entry can be compared exactly.
        n.cycle_count = [] { return uint64_t{123456}; };
        n.note_slots_changed = [] { ++g_drive.slot_notes; };
        psx_disc_tray_set_host_hook(
            [](void* user, int disc, const char* path) {
                // Building a std::string from a null pointer is undefined, so a missing path is
                // stored as visible text.
                static_cast<FakeDrive*>(user)->hooks.emplace_back(disc, path ? path : "(null)");
            },
            &g_drive);
    }
    void TearDown() override { disc_tray_reset(); }

    // The log is a ring and n counts the changes ever logged, not those still held, so the newest
    // entry is at (n - 1) modulo the size: after 33 changes that is 32 % 32 = slot 0. At least one
    // change must have been logged, since n = 0 would wrap to an entry that was never written. The
    // reference points into the ring and does not freeze the entry.
    static const PsxDiscTrayLogEntry& last_entry() {
        const PsxDiscTrayLogEntry* log = nullptr;
        const uint64_t n = psx_disc_tray_log(&log);
        return log[(n - 1) % PSX_DISC_TRAY_LOG_SIZE];
    }
};

TEST_F(DiscTray, WithoutARosterOnlyTheReinsertIsAccepted) {
    // Disc 0 asks for the current disc to be put in again. It goes to reinsert and not to select,
    // so it needs no roster.
    EXPECT_EQ(psx_disc_tray_cycle(0, PSX_DISC_ORIGIN_HOTKEY_REINSERT), PSX_DISC_TRAY_OK);
    EXPECT_EQ(g_drive.reinserts, 1);
    EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_ORIGIN_MENU), PSX_DISC_TRAY_NO_ROSTER);
    EXPECT_STREQ(psx_disc_tray_result_name(PSX_DISC_TRAY_NO_ROSTER), "no_roster");
    EXPECT_EQ(g_drive.selects, 0);
    const PsxDiscTrayLogEntry& e = last_entry();
    EXPECT_EQ(e.before, 0);
    EXPECT_EQ(e.after, 0);
    EXPECT_EQ(e.requested, 2);
    EXPECT_EQ(e.origin, PSX_DISC_ORIGIN_MENU);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 0);
    EXPECT_EQ(psx_disc_tray_disc_path(1), nullptr);
}

TEST_F(DiscTray, RefusalsAreLoggedWithTheDiscUnchanged) {
    g_drive.count = 2;
    g_drive.selected = 1;
    struct Case {
        int disc;
        bool netplay;
        int result;
        const char* name;
    };
    // With two discs, 3 and -1 lie just outside the accepted 0 to 2. The netplay rows use numbers
    // that are otherwise valid, so only netplay can cause the refusal, and the last row shows that
    // it covers the reinsert too.
    const Case cases[] = {
        {3, false, PSX_DISC_TRAY_OUT_OF_RANGE, "out_of_range"},
        {-1, false, PSX_DISC_TRAY_OUT_OF_RANGE, "out_of_range"},
        {2, true, PSX_DISC_TRAY_NETPLAY, "netplay"},
        {0, true, PSX_DISC_TRAY_NETPLAY, "netplay"},
    };
    for (const Case& c : cases) {
        g_drive.netplay = c.netplay;
        EXPECT_EQ(psx_disc_tray_cycle(c.disc, PSX_DISC_ORIGIN_DEBUG_SELECT), c.result) << c.disc;
        EXPECT_STREQ(psx_disc_tray_result_name(c.result), c.name);
        const PsxDiscTrayLogEntry& e = last_entry();
        EXPECT_EQ(e.before, 1) << c.disc;
        EXPECT_EQ(e.after, 1) << c.disc;
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(e.cycles, 123456u);
    }
    // Checked after the loop, so one stray call from any of the four refusals would show up here.
    EXPECT_EQ(g_drive.selects, 0);
    EXPECT_EQ(g_drive.reinserts, 0);
    EXPECT_EQ(g_drive.history, 5) << "no refusal drops the rewind history";
    EXPECT_TRUE(g_drive.hooks.empty());
}

TEST_F(DiscTray, AnotherDiscDropsTheHistoryAndCallsTheHookWithItsPath) {
    g_drive.count = 2;
    g_drive.selected = 1;
    EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_ORIGIN_MENU), PSX_DISC_TRAY_OK);
    const PsxDiscTrayLogEntry& e = last_entry();
    EXPECT_EQ(e.before, 1);
    EXPECT_EQ(e.after, 2);
    EXPECT_EQ(e.discarded, 5);
    ASSERT_EQ(g_drive.hooks.size(), 1u);
    EXPECT_EQ(g_drive.hooks[0], (std::pair<int, std::string>{2, "/discs/two.cue"}));
    EXPECT_EQ(g_drive.slot_notes, 1);
}

TEST_F(DiscTray, TheMountedDiscAgainKeepsTheHistoryAndSkipsTheHookButInvalidatesThePanel) {
    g_drive.count = 2;
    g_drive.selected = 2;
    // The panel is drawn first so that it is valid before the change. Otherwise the check that it
    // became invalid could pass without the tray having done anything.
    psx_savestate_menu_set_state(1, 0);
    const uint32_t* px = nullptr;
    ASSERT_EQ(psx_savestate_menu_overlay_image(&px, nullptr, nullptr), 1);
    ASSERT_TRUE(savestate_panel_valid());
    disc_tray_neighbours().note_slots_changed = psx_savestate_menu_note_slots_changed;

    EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_ORIGIN_MENU), PSX_DISC_TRAY_OK);
    EXPECT_EQ(g_drive.selects, 1) << "the image is loaded again";
    EXPECT_EQ(g_drive.history, 5);
    EXPECT_EQ(last_entry().discarded, 0);
    EXPECT_TRUE(g_drive.hooks.empty());
    EXPECT_FALSE(savestate_panel_valid());
    // TearDown calls only the tray's reset, so the panel shown here is put back by hand.
    savestate_panel_reset();
}

TEST_F(DiscTray, AnImageThatDoesNotOpenIsOpenFailedAndStillDropsTheHistory) {
    g_drive.count = 2;
    g_drive.selected = 1;
    // The request goes from disc 1 to an empty drive. The mounted disc did change, so the five
    // snapshots go, but there is no new disc to report to the hook or the slots.
    g_drive.open_fails = true;
    EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_ORIGIN_MENU), PSX_DISC_TRAY_OPEN_FAILED);
    EXPECT_EQ(last_entry().after, 0);
    EXPECT_EQ(last_entry().discarded, 5);
    EXPECT_TRUE(g_drive.hooks.empty());
    EXPECT_EQ(g_drive.slot_notes, 0);
}

TEST_F(DiscTray, TheThirtyThirdChangeOverwritesEntryZero) {
    g_drive.count = 2;
    g_drive.selected = 1;
    // Even i asks for disc 2 and odd i for disc 1. Starting from disc 1, every request is a real
    // change. The last one, i = 32, asks for disc 2 and lands in slot 32 % 32 = 0, while slot 1
    // still holds i = 1.
    for (int i = 0; i < 33; ++i) psx_disc_tray_cycle(i % 2 ? 1 : 2, PSX_DISC_ORIGIN_DEBUG_MENU);
    const PsxDiscTrayLogEntry* log = nullptr;
    EXPECT_EQ(psx_disc_tray_log(&log), 33u);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log[0].sequence, 32u);
    EXPECT_EQ(log[1].sequence, 1u);
    EXPECT_EQ(log[0].requested, 2) << "the 33rd request asked for disc 2";
    // A caller that wants only the count may pass null.
    EXPECT_EQ(psx_disc_tray_log(nullptr), 33u);
}

TEST_F(DiscTray, AnAutomaticRequestActsOnceUntilAnotherNumberIsAsked) {
    g_drive.count = 2;
    g_drive.selected = 1;
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), PSX_DISC_TRAY_OK);
    EXPECT_EQ(last_entry().origin, PSX_DISC_ORIGIN_AUTO);
    // With disc 1 back in the drive, the -1 results below can only come from the remembered
    // request, not from disc 2 being mounted already.
    g_drive.selected = 1; // the game went back on its own
    for (int vblank = 0; vblank < 3; ++vblank) EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), -1) << vblank;
    // Polls that do nothing leave no log entry, so polling at every vblank cannot flood the ring.
    EXPECT_EQ(psx_disc_tray_log(nullptr), 1u);
    EXPECT_EQ(psx_disc_tray_auto_poll(0, 1), -1);
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 0), -1) << "not active";
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), PSX_DISC_TRAY_OK) << "a new number, then 2 again";
    g_drive.selected = 1;
    EXPECT_EQ(psx_disc_tray_auto_poll(1, 1), -1) << "a new number that is the mounted disc";
}

TEST_F(DiscTray, UnknownCodesHaveTheUnknownName) {
    EXPECT_STREQ(psx_disc_tray_result_name(7), "unknown");
    EXPECT_STREQ(psx_disc_tray_origin_name(0), "unknown");
    EXPECT_STREQ(psx_disc_tray_origin_name(PSX_DISC_ORIGIN_HOTKEY_REINSERT), "hotkey_reinsert");
    EXPECT_STREQ(psx_disc_tray_origin_name(PSX_DISC_ORIGIN_AUTO), "auto");
}

TEST_F(DiscTray, ANewSessionForgetsTheAutoRequestAndTheHook) {
    g_drive.count = 2;
    g_drive.selected = 1;
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), PSX_DISC_TRAY_OK);
    g_drive.selected = 1;
    // Without this call the next poll for disc 2 would return -1, because the number has not
    // changed since the last one acted on.
    psx_disc_tray_reset_session();
    EXPECT_EQ(psx_disc_tray_auto_poll(2, 1), PSX_DISC_TRAY_OK);
    EXPECT_EQ(g_drive.hooks.size(), 1u) << "the second change ran without a hook";
}

// The emulated drive with two real images.
std::string make_disc(const vdz_test::TempDir& dir, const std::string& name, size_t payload) {
    // Each disc gets its own directory and image file, so names must differ within one TempDir.
    // The payload is the size of DATA.BIN in bytes and is what makes one image larger than
    // another.
    const auto root = dir / (name + "_root");
    std::filesystem::create_directories(root);
    vdz_test::write_file(root / "SYSTEM.CNF", "BOOT = cdrom:\\" + name + ";1\r\n");
    vdz_test::write_file(root / "DATA.BIN", std::string(payload, 'x'));
    const std::string iso = (dir / (name + ".iso")).string();
    const auto made = vdz_test::run_child({"genisoimage", "-quiet", "-o", iso, root.string()});
    // An ASSERT would need a void function, so a failed genisoimage is reported here and the path
    // is returned all the same.
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return iso;
}

TEST(DiscTrayDrive, InsertingDiscTwoMountsIt) {
    disc_tray_reset();
    vdz_test::TempDir dir;
    // The payloads take 2 and 600 sectors of 2048 bytes. The 598 between them leaves room above
    // the 500 checked below, whatever the file system itself adds.
    const std::string one = make_disc(dir, "ONE", 4096), two = make_disc(dir, "TWO", 600 * 2048);
    cdrom_init(one.c_str());
    // These pointers borrow from one and two, which stay alive until after the roster is cleared
    // at the end.
    const char* const paths[] = {one.c_str(), two.c_str()};
    cdrom_disc_roster_set(paths, 2, 1);
    // Read while disc 1 is still in the drive, as the baseline for the comparison after the
    // change.
    const uint32_t sectors_one = cdrom_mounted_sector_count();
    std::vector<std::pair<int, std::string>> hooks;
    psx_disc_tray_set_host_hook(
        [](void* user, int disc, const char* path) {
            static_cast<std::vector<std::pair<int, std::string>>*>(user)->emplace_back(disc, path);
        },
        &hooks);

    EXPECT_EQ(psx_disc_tray_disc_count(), 2);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 1);
    EXPECT_EQ(psx_disc_tray_cycle(2, PSX_DISC_ORIGIN_MENU), PSX_DISC_TRAY_OK);
    EXPECT_EQ(psx_disc_tray_mounted_disc(), 2);
    EXPECT_EQ(cdrom_disc_selected(), 2);
    EXPECT_GT(cdrom_mounted_sector_count(), sectors_one + 500) << "the larger image is in the drive";
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0], (std::pair<int, std::string>{2, two}));
    EXPECT_STREQ(psx_disc_tray_disc_path(2), two.c_str());

    // This is a plain TEST without a fixture, so the roster, the drive and the tray are put back
    // by hand, while the strings and the hook's vector still exist.
    cdrom_disc_roster_set(nullptr, 0, 0);
    cdrom_init(nullptr);
    disc_tray_reset();
}

} // namespace
