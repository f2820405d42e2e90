// The lid, disc swaps and the disc roster: what the guest sees through the ports while
// the tray cycles, and what a swap keeps when its image does not open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdrom_port_harness.h"
#include "disc_fixtures.h"
#include "savestate/slots/savestate_services.h"

namespace {

using namespace cd_test;

// Two seconds of the console's 33,868,800 Hz CPU clock: 2 * 33868800 = 67737600.
constexpr uint64_t kTrayCycle = 67737600;

std::string iso() { return disc_test::discs().iso.string(); }
std::string cue() { return disc_test::discs().cue.string(); }
// The directory exists but nothing here writes a file of this name, so a mount of it fails on
// opening the image, not on an empty path.
std::string missing() { return (disc_test::scratch_dir() / "no such disc.cue").string(); }

class CdromTray : public ::testing::Test {
  protected:
    void SetUp() override { mount(iso()); }
    // The roster belongs to the device, not to the fixture, and SetUp only mounts a disc. Without
    // this call the next test would start with this test's paths and selection.
    void TearDown() override { cdrom_disc_roster_set(nullptr, 0, 0); }
    // The selection counts from 1, and 0 stands for no selection. The pointers need to live only
    // for the call, because the roster copies the text.
    static void roster(const std::vector<const char*>& paths, int selected) {
        cdrom_disc_roster_set(paths.data(), (int)paths.size(), selected);
    }
};

TEST_F(CdromTray, DiscSelectOpensTheLidAndClosesItTwoSecondsLater) {
    const std::string a = iso(), b = cue();
    roster({a.c_str(), b.c_str()}, 1);
    ASSERT_EQ(cdrom_disc_select(2), 1);
    // The lid interrupt has to be taken before any command is sent, as the lid does not close
    // while it is outstanding.
    EXPECT_EQ(take_answer(), (Answer{5, {0x11, 0x08}}));
    EXPECT_EQ(command(GetStat), (Answer{3, {0x11}})) << "lid open";
    EXPECT_EQ(command(ReadN).irq, 5) << "no disc while open";
    advance(kTrayCycle);
    // 0x12 is the normal 0x02 plus the shell-open bit 0x10. The bit stays latched after the close
    // and this GetStat clears it, so the next one reads 0x02. Any extra GetStat put in between
    // would use up the latch.
    EXPECT_EQ(command(GetStat), (Answer{3, {0x12}})) << "first GetStat after the close";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x02}}));
    EXPECT_EQ(cdrom_disc_selected(), 2);
    EXPECT_EQ(cdrom_mounted_track_count(), 3) << "the cue sheet's disc";
    // With two discs in the roster the scope follows the selected number; a roster of one gives 0.
    EXPECT_EQ(savestate_disc_scope(), 2u);
}

TEST_F(CdromTray, LidInterruptWaitsForAClearFlagRegister) {
    const std::string a = iso(), b = cue();
    roster({a.c_str(), b.c_str()}, 1);
    // Unlike command(), issue() leaves the answer waiting, so the flag register is still occupied
    // when the lid opens.
    issue(GetStat); // INT3 left unacknowledged
    ASSERT_EQ(cdrom_disc_select(2), 1);
    // More than a whole tray cycle passes, yet the lid must not have closed, since its interrupt
    // has not been delivered.
    advance(kTrayCycle + 10000);
    // Taking the INT3 frees the flag register, which lets the waiting INT5 through for the next
    // take_answer().
    EXPECT_EQ(take_answer().irq, 3);
    EXPECT_EQ(take_answer(), (Answer{5, {0x11, 0x08}})) << "as soon as the flag register clears";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x11}})) << "the lid only closes once its interrupt was taken";
}

// The drive's own re-insert closes the lid at once on the same disc. A guest that took the
// lid interrupt sees it as usual; one that never acknowledged its last interrupt gets none,
// and the shell-open bit still shows the opening at the first GetStat.
TEST_F(CdromTray, AForcedReinsertClosesTheLidWhetherOrNotTheGuestAcknowledges) {
    debug_force_cd_reinsert();
    EXPECT_EQ(take_answer(), (Answer{5, {0x11, 0x08}}));
    EXPECT_EQ(command(GetStat), (Answer{3, {0x12}})) << "closed on the disc, the opening latched";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x02}}));

    issue(GetStat); // INT3 left unacknowledged, as the guest leaves it for ever
    debug_force_cd_reinsert();
    // The state is read with no advance() after the re-insert, which shows that the close waited
    // neither for the tray time nor for the pending INT3.
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 0u);
    EXPECT_EQ(o.media_ready, 1u);
    EXPECT_EQ(take_answer().irq, 3);
    // Gives a late lid interrupt time to appear. If one did, the next command would not come back
    // as a plain INT3.
    advance(10000);
    EXPECT_EQ(command(GetStat), (Answer{3, {0x12}})) << "no lid interrupt was left behind";
    EXPECT_EQ(command(GetStat), (Answer{3, {0x02}}));
}

TEST_F(CdromTray, DiscSelectWithAMissingImageKeepsTheDisc) {
    const std::string a = iso(), gone = missing();
    roster({a.c_str(), gone.c_str()}, 1);
    const uint32_t sectors = cdrom_mounted_sector_count();
    EXPECT_EQ(cdrom_disc_select(2), 0);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(cdrom_mounted_sector_count(), sectors);
    EXPECT_EQ(cdrom_disc_selected(), 1);
    // A failed select must not touch the lid at all: no interrupt now, none after the wait below,
    // and a GetStat of 0x02 rather than 0x12, so no opening was latched either.
    EXPECT_EQ(flag(), 0) << "no lid interrupt";
    advance(100000);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(command(GetStat), (Answer{3, {0x02}}));
    EXPECT_EQ(cdrom_disc_select(3), 0) << "outside the roster";
}

TEST_F(CdromTray, RosterOfOneDiscHasNoSaveStateScope) {
    const std::string a = iso();
    roster({a.c_str()}, 1);
    // Selecting the disc that is already selected still counts as a success.
    ASSERT_EQ(cdrom_disc_select(1), 1);
    EXPECT_EQ(savestate_disc_scope(), 0u);
}

TEST_F(CdromTray, RosterCopiesUpToEightUsablePaths) {
    // The two lengths sit on either side of the limit: 1023 characters plus the terminator make
    // 1024 bytes, while 1024 characters need one more.
    const std::string long_path(1024, 'x'), edge(1023, 'y');
    struct Case {
        const char* name;
        std::vector<const char*> paths;
        int selected;
        std::vector<std::string> kept;
        // The selection is checked against the kept list and is not moved along with its path.
        // From {"a", null, "c"}, 2 stays 2 and now means "c", while 3 exceeds the two kept paths
        // and becomes 0.
        int want_selected;
    } cases[] = {
        {"nine paths", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 9, {"1", "2", "3", "4", "5", "6", "7", "8"}, 0},
        {"a null path moves the rest up", {"a", nullptr, "c"}, 2, {"a", "c"}, 2},
        {"selection past the kept paths", {"a", nullptr, "c"}, 3, {"a", "c"}, 0},
        {"1024 characters are skipped, never cut", {long_path.c_str(), edge.c_str()}, 1, {edge}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roster(c.paths, c.selected);
        ASSERT_EQ(cdrom_disc_roster_count(), (int)c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(cdrom_disc_roster_path((int)i + 1), c.kept[i]);
        // Valid numbers run from 1 to the count; the numbers just outside both ends give null.
        EXPECT_EQ(cdrom_disc_roster_path(0), nullptr);
        EXPECT_EQ(cdrom_disc_roster_path((int)c.kept.size() + 1), nullptr);
        EXPECT_EQ(cdrom_disc_selected(), c.want_selected);
    }
    std::string mine = "mine";
    const char* p[] = {mine.c_str()};
    cdrom_disc_roster_set(p, 1, 1);
    // Changes the very buffer that p[0] points to, so a roster that had stored the pointer would
    // now read "Xine".
    mine[0] = 'X';
    EXPECT_STREQ(cdrom_disc_roster_path(1), "mine") << "the roster keeps a copy";
}

// Event 2 opens the tray, 3 closes it and 4 selects the disc named by the path. Each returns 1 on
// success, or 0 with a reason in msg. The steps build on each other, so their order matters.
TEST_F(CdromTray, RouteEvents) {
    char msg[64] = "";
    EXPECT_EQ(cdrom_route_apply_event(3, nullptr, msg, sizeof msg), 0) << "the lid is closed";
    EXPECT_STREQ(msg, "tray close failed");
    EXPECT_EQ(cdrom_route_apply_event(2, nullptr, msg, sizeof msg), 1);
    EXPECT_EQ(cdrom_route_apply_event(2, nullptr, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "tray open failed");
    CdromRouteObservation o{};
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 1u);
    EXPECT_EQ(o.media_ready, 0u);
    // Twice the time after which a disc select would have closed the lid by itself.
    advance(kTrayCycle * 2);
    EXPECT_EQ(cdrom_has_disc(), 0) << "a route's lid stays open until told";
    EXPECT_EQ(cdrom_route_apply_event(4, missing().c_str(), msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "disc select failed");
    // The disc is chosen while the lid is open and becomes ready with the close that follows. The
    // failed select before it did not spoil the open tray.
    EXPECT_EQ(cdrom_route_apply_event(4, cue().c_str(), msg, sizeof msg), 1);
    EXPECT_EQ(cdrom_route_apply_event(3, nullptr, msg, sizeof msg), 1);
    cdrom_route_observe(&o);
    EXPECT_EQ(o.lid_open, 0u);
    EXPECT_EQ(o.media_ready, 1u);
    EXPECT_EQ(o.track_count, 3u);
    EXPECT_EQ(cdrom_route_apply_event(9, nullptr, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "unsupported route event");
    // Five bytes hold four characters and the terminator, so the message must arrive cut but still
    // terminated.
    char tiny[5];
    cdrom_route_apply_event(9, nullptr, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "unsu") << "cut to the buffer";
}

TEST_F(CdromTray, RouteTrayCloseWithoutADiscFails) {
    // Replaces the disc from SetUp with an empty drive. The tray still opens, but the close is
    // refused for want of a disc.
    mount(missing());
    ASSERT_EQ(cdrom_has_disc(), 0);
    char msg[64] = "";
    EXPECT_EQ(cdrom_route_apply_event(2, nullptr, msg, sizeof msg), 1);
    EXPECT_EQ(cdrom_route_apply_event(3, nullptr, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "tray close failed");
}

TEST_F(CdromTray, RestoreMountRollsBack) {
    iso_handle* before = cdrom_route_media_handle();
    const uint32_t sectors = cdrom_mounted_sector_count();
    // A begin that fails leaves nothing to end: the next begin succeeds with no
    // cdrom_restore_mount_end() in between.
    EXPECT_EQ(cdrom_restore_mount_begin(missing().c_str()), 0);
    EXPECT_EQ(cdrom_route_media_handle(), before);

    ASSERT_EQ(cdrom_restore_mount_begin(cue().c_str()), 1);
    EXPECT_EQ(cdrom_restore_mount_begin(cue().c_str()), 0) << "one at a time";
    EXPECT_EQ(cdrom_mounted_track_count(), 3);
    // 0 rolls back to the image held since begin, and 1 further down keeps the new one. Comparing
    // handles, not just sector counts, tells the held image from a second opening of the same
    // file.
    cdrom_restore_mount_end(0);
    EXPECT_EQ(cdrom_route_media_handle(), before) << "the kept image, not a reopened one";
    EXPECT_EQ(cdrom_mounted_sector_count(), sectors);

    ASSERT_EQ(cdrom_restore_mount_begin(cue().c_str()), 1);
    cdrom_restore_mount_end(1);
    EXPECT_EQ(cdrom_mounted_track_count(), 3);
}

TEST_F(CdromTray, ReplaceDiscKeepsThePreviousImageOnFailure) {
    iso_handle* before = cdrom_route_media_handle();
    EXPECT_EQ(cdrom_replace_disc(""), 0);
    EXPECT_EQ(cdrom_replace_disc(missing().c_str()), 0);
    EXPECT_EQ(cdrom_route_media_handle(), before);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(cdrom_replace_disc(cue().c_str()), 1);
    // The new image has been accepted, but no disc is reported until the lid closes. That takes
    // the interrupt being taken first and then a full tray cycle.
    EXPECT_EQ(cdrom_has_disc(), 0) << "the lid opens";
    EXPECT_EQ(take_answer(), (Answer{5, {0x11, 0x08}}));
    advance(kTrayCycle);
    EXPECT_EQ(cdrom_has_disc(), 1);
    EXPECT_EQ(cdrom_mounted_track_count(), 3);
}

} // namespace
