// The replay host services: the settings text, the mod fingerprint, the slot folder and
// base, the recording check, the power-on mark, the pin and the product text (checked
// against Python's hashlib and zlib's crc32).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "devices/cdrom/cdrom.h"
#include "devices/seams/savestate.h"
#include "devices/sio/sio.h"
#include "python_hashlib.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_host.h"
#include "savestate/slots/savestate_setup.h"
#include "savestate/slots/savestate_slots.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using psx::savestate::ReplayHostSettings;

// The provider installed by SetUp captures nothing and reads this global at call time, so a test
// can change the fingerprint after the settings are in place.
std::string g_fingerprint;

// The host services, the slots and the sio ports keep process-wide state. Both SetUp and TearDown
// therefore clear the environment variables and reset the host, so that nothing a test sets
// reaches the next one.
class ReplayHost : public ::testing::Test {
  protected:
    vdz_test::TempDir dir;
    void SetUp() override {
        unsetenv("PSX_LOAD_SLOT");
        unsetenv("PSX_REPLAY_NO_OVERLAY_PIN");
        unsetenv("PSX_REPLAY_TEST_INPUT_SEED");
        // The variables are cleared before the reset. Tests that set one follow the same order:
        // setenv first, then a reset, then the call that should see it.
        psx::savestate::replay_host_reset();
        g_fingerprint.clear();
        ReplayHostSettings h;
        h.mods_fingerprint = [] { return g_fingerprint; };
        psx::savestate::replay_host_set_settings(h);
    }
    void TearDown() override {
        unsetenv("PSX_LOAD_SLOT");
        unsetenv("PSX_REPLAY_NO_OVERLAY_PIN");
        unsetenv("PSX_REPLAY_TEST_INPUT_SEED");
        psx::savestate::replay_host_reset();
        // Undoes what the slot test configures: a folder inside this fixture's temporary
        // directory, disc scope 2 and a device on port 1.
        psx::savestate::savestate_slots_reset();
        savestate_set_disc_scope(0);
        sio_set_port_device(0, 0);
        sio_set_port_device(1, 0);
    }
    static std::string capture() {
        char text[4097];
        replay_host_settings_capture(text, sizeof text);
        return text;
    }
    // Returns the list of differences that applying the text reports. The buffer starts full of
    // 'x', so an empty result proves that the call wrote a terminator. A small size forces the
    // list to be cut.
    static std::string apply(const char* text, size_t size = 256) {
        std::vector<char> diff(size, 'x');
        replay_settings_apply_text(text, diff.data(), diff.size());
        return diff.data();
    }
    static std::string fingerprint() {
        char buf[256];
        replay_mods_fingerprint(buf, sizeof buf);
        return buf;
    }
};

TEST_F(ReplayHost, ForeignKeysAndOtherModsAreListedAndNothingElseChanges) {
    const std::string before = capture();
    EXPECT_NE(before.find("\nmods=none\n"), std::string::npos) << before;
    // The value x differs from the current "none", so mods is reported as "enabled mods". The
    // unknown key foo is reported under its own name. Neither changes a setting, which the second
    // capture confirms.
    EXPECT_EQ(apply("mods=x\nfoo=1"), "enabled mods, foo");
    EXPECT_EQ(capture(), before);
    // Matching values report nothing, and a line without an equals sign is skipped rather than
    // listed.
    EXPECT_EQ(apply("mods=none\nlow_ram_stores=all\nno equals sign"), "");
    // Nine bytes leave room for eight characters and the terminator, so the list stops inside the
    // first key.
    EXPECT_EQ(apply("low_ram_stores=some\nbar=2\nbaz=3", 9), "low_ram_"); // cut at the buffer
}

// The rate is first set directly to 7. Zero leaves it there, 3 replaces it, and text that is not a
// number then leaves the 3, so a bad line in a settings text cannot switch the rate off.
TEST_F(ReplayHost, AZeroInstantRateLeavesTheRate) {
    cdrom_set_instant_rate(7);
    apply("cd_instant_rate=0");
    EXPECT_EQ(cdrom_get_instant_rate(), 7);
    apply("cd_instant_rate=3");
    EXPECT_EQ(cdrom_get_instant_rate(), 3);
    apply("cd_instant_rate=junk");
    EXPECT_EQ(cdrom_get_instant_rate(), 3);
}

TEST_F(ReplayHost, CaptureThenApplyRestoresTheSettings) {
    // Speed 2 and a disconnected pad differ from the values applied below (1 and 1), so the test
    // can see both the change and the way back.
    cdrom_set_speed(2);
    sio_set_pad_connected(0, 0);
    const std::string before = capture();
    apply("cd_speed=1\np1_connected=1");
    EXPECT_EQ(cdrom_get_speed(), 1);
    EXPECT_EQ(sio_get_pad_connected(0), 1);
    EXPECT_EQ(apply(before.c_str()), "");
    EXPECT_EQ(capture(), before);
}

// The helper's buffer holds 256 bytes, so the cut from 300 to 200 characters is the host's own
// limit and not the buffer's. Spaces, tabs and 0x7F are dropped, and a text with nothing left
// reads as "none", the same as no mods.
TEST_F(ReplayHost, FingerprintKeepsPrintableBytesUpTo200) {
    g_fingerprint = std::string(300, 'f');
    EXPECT_EQ(fingerprint(), std::string(200, 'f'));
    g_fingerprint = "   \t ";
    EXPECT_EQ(fingerprint(), "none");
    g_fingerprint = " a b\tc\x7f";
    EXPECT_EQ(fingerprint(), "abc");
}

// The file name must start with state_ and end in the slot 00 suffix. The prefix becomes replay_,
// the suffix goes, and what lies between is kept whole, as in 1_x. A bare file name gives the
// folder ".", and a backslash also separates folders.
TEST(ReplaySlotBase, FromTheSlotZeroPath) {
    struct Case {
        const char* path;
        bool ok;
        const char* dir;
        const char* base;
    };
    const Case cases[] = {
        {"/a/b/state_0000ABCD_disc2_slot00.pst", true, "/a/b", "replay_0000ABCD_disc2"},
        {"state_0000ABCD_slot00.pst", true, ".", "replay_0000ABCD"},
        {"C:\\saves\\state_1_x_slot00.pst", true, "C:\\saves", "replay_1_x"},
        {"/a/b/save_0000ABCD_slot00.pst", false, "", ""},
        {"/a/b/state_0000ABCD.pst", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string dir, base;
        EXPECT_EQ(psx::savestate::replay_slot_base_of(c.path, dir, base), c.ok) << c.path;
        // A refused path promises nothing about the two outputs, so they are compared for accepted
        // paths alone.
        if (!c.ok) continue;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
    }
}

TEST_F(ReplayHost, SlotBaseAndRecordingCheckFollowTheConfiguredSlots) {
    char d[600], b[600];
    // No slots are configured yet: there is no base to build on, and recording is refused with a
    // reason fit to show the player.
    EXPECT_EQ(replay_host_slot_base(d, sizeof d, b, sizeof b), 0);
    char reason[128];
    EXPECT_EQ(replay_host_can_record(reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "save states are not available for this game");

    savestate_configure(dir.path().c_str(), 0x1234, 0x0000ABCD, "", 0);
    savestate_set_disc_scope(2);
    ASSERT_EQ(replay_host_slot_base(d, sizeof d, b, sizeof b), 1);
    EXPECT_STREQ(b, "replay_0000ABCD_disc2");
    char slot[600];
    ASSERT_EQ(savestate_slot_path(0, slot, sizeof slot), 1);
    // Turns the replay base back into a state name by swapping the seven characters of "replay_"
    // for "state_". The result must equal the real slot 0 path, which ties replays to the same
    // folder, game and disc as the save states.
    EXPECT_EQ(std::string(d) + "/" + std::string(b).replace(0, 7, "state_") + "_slot00.pst", slot);

    EXPECT_EQ(replay_host_can_record(reason, sizeof reason), 1) << reason;
    sio_set_port_device(0, 1); // a mouse on port 1
    EXPECT_EQ(replay_host_can_record(reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "port 1 needs a pad or the keyboard");
    sio_set_port_device(0, 3); // a GunCon
    EXPECT_EQ(replay_host_can_record(reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "port 1 needs a pad or the keyboard");
    // Going back to device 0 makes recording possible again, so the answer follows the device now
    // on the port and no earlier refusal sticks.
    sio_set_port_device(0, 0);
    EXPECT_EQ(replay_host_can_record(reason, sizeof reason), 1) << reason;
}

// The mark follows the last frame noted: none gives 0, frame 0 gives 1 and frame 1 gives 0. A
// recording from power-on can thus begin at frame 0 alone.
TEST_F(ReplayHost, PowerOnIsTheFirstFrameUnlessASlotWasLoaded) {
    EXPECT_EQ(replay_host_at_power_on(), 0); // before any frame
    replay_host_note_frame(0);
    EXPECT_EQ(replay_host_at_power_on(), 1);
    replay_host_note_frame(1);
    EXPECT_EQ(replay_host_at_power_on(), 0);

    // With a slot to load at startup, frame 0 does not show a freshly started machine, so the mark
    // stays 0.
    setenv("PSX_LOAD_SLOT", "3", 1);
    psx::savestate::replay_host_reset();
    replay_host_note_frame(0);
    EXPECT_EQ(replay_host_at_power_on(), 0);
}

TEST_F(ReplayHost, ThePinIsTheReplayHoldAndGoesWhenIdle) {
    auto replay_holders = [] {
        OverlayTierWitness w{};
        overlay_loader_tier_witness(&w);
        return w.holders_replay;
    };
    // The holder count belongs to the loader and not to this test, so the checks compare against
    // its value at the start instead of assuming zero.
    const uint32_t before = replay_holders();
    replay_host_power_on_begin();
    EXPECT_EQ(replay_host_pinned(), 1);
    EXPECT_EQ(replay_holders(), before + 1);
    replay_host_power_on_begin(); // already held: not taken twice
    EXPECT_EQ(replay_holders(), before + 1);
    // No recording or playback runs in this test, so the idle check drops the hold and the count
    // returns to where it began.
    replay_overlay_unpin_if_idle();
    EXPECT_EQ(replay_host_pinned(), 0);
    EXPECT_EQ(replay_holders(), before);

    // With this variable set, beginning at power-on still works but takes no hold, so the count
    // must not move.
    setenv("PSX_REPLAY_NO_OVERLAY_PIN", "1", 1);
    psx::savestate::replay_host_reset();
    replay_host_power_on_begin();
    EXPECT_EQ(replay_host_pinned(), 0);
    EXPECT_EQ(replay_holders(), before);
}

// When the request is refused no recording follows that could release the pin later, so it must
// already be gone when the call returns.
TEST_F(ReplayHost, ARefusedAnchorRequestGivesBackItsPin) {
    if (!replay_host_request_anchor()) {
        EXPECT_EQ(replay_host_pinned(), 0);
    }
}

TEST_F(ReplayHost, RamSeesTheGameEntryLowBytesWhenThatViewIsOn) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    uint8_t* ram = memory_get_ram_ptr();
    ASSERT_NE(ram, nullptr);
    // The two patterns do not overlap: RAM holds 0xA0 to 0xBF and the shadow 0 to 15, so each byte
    // of the view tells which source it came from.
    for (int i = 0; i < 32; ++i) ram[i] = uint8_t(0xA0 + i);
    for (int i = 0; i < 16; ++i) g_psx_low_ram_shadow[i] = uint8_t(i);
    memory_set_low_ram_view_old(0);
    EXPECT_EQ(replay_host_ram(), ram);
    memory_set_low_ram_view_old(1);
    // With the view on, the host returns a separate buffer: the first 16 bytes come from the
    // shadow, the rest from RAM. Byte 16 is therefore 0xA0 + 16 = 0xB0.
    const uint8_t* view = replay_host_ram();
    ASSERT_NE(view, ram);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[15], 15);
    EXPECT_EQ(view[16], 0xB0);
    EXPECT_EQ(ram[0], 0xA0); // the machine's RAM stays as it was
    // TearDown does not touch this switch, so the test turns it off itself.
    memory_set_low_ram_view_old(0);
}

TEST_F(ReplayHost, DigestsNeedACpuAndCanBeSwitchedOff) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    ReplayStateDigest d{};
    // The global will point at a local CPU, so the old pointer must be put back before the test
    // returns, or it would dangle.
    CPUState* saved = debug_cpu_ptr;
    debug_cpu_ptr = nullptr;
    EXPECT_EQ(replay_host_state_digest(&d), 0);
    debug_cpu_ptr = &cpu;
    EXPECT_EQ(replay_host_state_digest(&d), 1);
    ReplayStateDigest again{};
    EXPECT_EQ(replay_host_state_digest(&again), 1);
    EXPECT_EQ(std::memcmp(&d, &again, sizeof d), 0); // nothing ran between them
    setenv("PSX_REPLAY_NO_DIGESTS", "1", 1);
    psx::savestate::replay_host_reset();
    EXPECT_EQ(replay_host_state_digest(&d), 0);
    // TearDown does not clear this variable. Its reset runs after this line and so no longer sees
    // it.
    unsetenv("PSX_REPLAY_NO_DIGESTS");
    debug_cpu_ptr = saved;
}

TEST_F(ReplayHost, TitleAndSerialHaveDefaults) {
    replay_host_set_game_title("");
    EXPECT_STREQ(replay_host_game_title(), "VAVAdadiz");
    replay_host_set_game_title("Gale Crest Sagas");
    EXPECT_STREQ(replay_host_game_title(), "Gale Crest Sagas");
    EXPECT_STREQ(replay_host_disc_serial(), "replay"); // no disc mounted
}

TEST_F(ReplayHost, ProductTextNamesProgramCodegenBiosRendererAndPlatform) {
    const std::string exe = (dir / "program").string(), bios = (dir / "bios.bin").string();
    std::string exe_bytes(3u << 20, '\0'); // more than one 1 MiB piece
    for (size_t i = 0; i < exe_bytes.size(); ++i) exe_bytes[i] = char(i * 31 + 7);
    const std::string bios_bytes(512 * 1024, 'B');
    std::ofstream(exe, std::ios::binary) << exe_bytes;
    std::ofstream(bios, std::ios::binary) << bios_bytes;
    // The expected checksums come from zlib and hashlib rather than from the host's own code, so
    // an error there cannot hide in both sides.
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(bios_bytes.data()), uInt(bios_bytes.size()));
    char crc_hex[16];
    std::snprintf(crc_hex, sizeof crc_hex, "%08lx", crc);

    replay_host_set_product_files(exe.c_str(), bios.c_str());
    char text[1025];
    replay_host_product(text, sizeof text);
    const std::string want = "exe_sha256=" + route_test::hashlib_file_sha256(exe) +
                             "\ncodegen=976cef21\nbios_crc32=" + crc_hex +
                             "\nrenderer=software\nplatform=linux-x86_64\n";
    EXPECT_EQ(text, want);

    // The seed line only for a run started to record.
    setenv("PSX_REPLAY_TEST_INPUT_SEED", "77", 1);
    replay_host_product(text, sizeof text);
    EXPECT_EQ(text, want);
    // The seed variable alone adds nothing; the line appears once the run is also marked as one
    // that records.
    replay_host_set_record_run(1);
    replay_host_product(text, sizeof text);
    EXPECT_EQ(text, want + "input_seed=77\n");

    // Files that cannot be read leave their lines out.
    replay_host_set_record_run(0);
    replay_host_set_product_files((dir / "none").c_str(), (dir / "none.bin").c_str());
    replay_host_product(text, sizeof text);
    EXPECT_STREQ(text, "codegen=976cef21\nrenderer=software\nplatform=linux-x86_64\n");
}

} // namespace
