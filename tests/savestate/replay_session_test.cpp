// The replay session against a scripted host: recording (digest schedule, stick order,
// anchor, nothing recorded), playback (take-over, digest divergence by part, the end check,
// refusals) and the verdict file. Files are read back byte by byte from the layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "savestate/replay/replay_session.h"
#include "savestate/replay/replay_session_host.h"
#include "savestate/routes/input_route_session.h"
#include "replay_scripted_identity.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::savestate;
namespace fs = std::filesystem;

// 2 MiB, or 512 pages of 4,096 bytes. The ram callback passes a pointer without a size, so the
// scripted buffer has to cover all the RAM the session reads.
constexpr size_t kRam = 2u * 1024 * 1024;

// Reads a little-endian word: the bytes 78 00 00 00 give 120. The caller must keep at + 3 inside
// the buffer.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The entries and records of a replay file, as its layout places them.
struct Parsed {
    // Payloads by tag, without their padding. A second entry with the same tag would replace the
    // first.
    std::map<uint32_t, std::vector<uint8_t>> entries;
    std::vector<std::vector<uint8_t>> records;
};
// The header takes 28 bytes, with the frame count at 16 and the length of the extension at 24.
// Tagged entries fill the extension, and the 12-byte input records follow it directly.
Parsed parse(const fs::path& p) {
    const std::vector<uint8_t> b = vdz_test::read_bytes(p);
    Parsed out;
    const uint32_t frames = u32(b, 16), extension = u32(b, 24);
    size_t at = 28;
    while (at < 28 + extension) {
        const uint32_t tag = u32(b, at), len = u32(b, at + 4);
        out.entries[tag].assign(b.begin() + at + 8, b.begin() + at + 8 + len);
        // The length field gives the payload alone, while the next entry starts at a multiple of
        // four: a payload of 5 bytes takes 8, so the step is 16.
        at += 8 + ((len + 3) & ~3u);
    }
    for (uint32_t i = 0; i < frames; ++i, at += 12) out.records.emplace_back(b.begin() + at, b.begin() + at + 12);
    return out;
}
// Entry 0x303 is a count followed by items of 20 bytes that begin with their frame number, so item
// 2 is read at 4 + 40 = 44. A file without the entry makes at() throw, which fails the test.
std::vector<uint32_t> digest_frames(const Parsed& p) {
    const std::vector<uint8_t>& d = p.entries.at(0x303);
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < u32(d, 0); ++i) frames.push_back(u32(d, 4 + 20 * i));
    return frames;
}

// The machine and services a replay sees, driven by the test.
struct Host {
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRam, 0);
    // The starting cycle and the zeroed RAM are also what rewind_machine puts back, and the two
    // must agree for a playback to match its recording.
    uint64_t cycle = 1000;
    ReplayStateDigest digest{1, 2, 3, 4};
    bool at_power_on = true;
    int anchor_polls = 1; // polls answered "pending" before the anchor is ready
    // Positive means that the anchor state was loaded; a test sets -1 for a load that fails.
    int load_result = 1;
    std::vector<std::string> osd;
    // Counts the calls to settings_restore, which show whether a playback gave the player's
    // settings back.
    int restores = 0;
    fs::path slot_dir;
};
// The scripted callbacks capture nothing and reach the current test's Host through this pointer.
// SetUp aims it at the fixture's member before it installs them.
Host* g;

// Starts from a copy of the current table and replaces entries in it, so a callback not named here
// keeps what it had.
ReplaySessionHost scripted() {
    ReplaySessionHost h = replay_session_host();
    h.osd = [](const char* t, int) { g->osd.push_back(t); };
    h.can_record = [](char*, size_t) { return 1; };
    h.identity = replay_test::scripted_identity;
    h.product = replay_test::scripted_product;
    h.game_title = [] { return "Test"; };
    h.frame_rate = [] { return 60; };
    h.disc_serial = [] { return "SLUS_000.01"; };
    h.request_anchor = [] { return 1; };
    h.take_anchor = [](uint8_t** out, size_t* size) {
        // The count drops after the comparison: with 2, two polls answer pending and the third
        // delivers. The buffer comes from malloc and the stub keeps no pointer to it, so freeing
        // it falls to the session.
        if (g->anchor_polls-- > 0) return 0;
        *out = static_cast<uint8_t*>(std::malloc(8));
        std::memcpy(*out, "BXSPanch", 8);
        *size = 8;
        return 1;
    };
    // Accepts exactly the bytes that take_anchor handed out, so an anchor damaged on its way
    // through the file would be refused.
    h.load_anchor = [](const uint8_t* d, size_t n) { return n == 8 && std::memcmp(d, "BXSPanch", 8) == 0 ? 1 : 0; };
    h.take_load_result = [] { return g->load_result; };
    h.at_power_on = [] { return g->at_power_on ? 1 : 0; };
    h.power_on_begin = [] {};
    h.ram = [] { return static_cast<const uint8_t*>(g->ram.data()); };
    h.cycle = [] { return g->cycle; };
    h.state_digest = [](ReplayStateDigest* d) {
        *d = g->digest;
        return 1;
    };
    h.thumb = [](uint32_t* px) {
        for (int i = 0; i < 128 * 96; ++i) px[i] = 0xFF000000u | uint32_t(i);
        return 1;
    };
    h.settings_capture = [](char* b, size_t n) { std::snprintf(b, n, "cd_speed=2"); };
    h.settings_apply = [](const char*, char* diff, size_t n) {
        if (diff && n) diff[0] = '\0';
    };
    h.settings_restore = [] { ++g->restores; };
    h.cards_capture = [](uint8_t*, uint32_t* mask) {
        *mask = 0;
        return 1;
    };
    h.cards_install = [](const uint8_t*, uint32_t) { return 1; };
    h.cards_restore = [] {};
    h.slot_base = [](char* dir, size_t ds, char* base, size_t bs) {
        std::snprintf(dir, ds, "%s", g->slot_dir.c_str());
        std::snprintf(base, bs, "replay_0000ABCD_disc1");
        return 1;
    };
    return h;
}

// The session reports plain numbers. States: 0 idle, 1 waiting for the anchor, 2 recording, 3
// loading an anchor, 4 playing. Results: 0 incomplete, 1 in sync, 2 out of sync, 3 stopped by
// input, 4 failed.
struct ReplaySession : ::testing::Test {
    vdz_test::TempDir dir;
    Host host;
    void SetUp() override {
        replay_session_reset();
        host = Host{};
        g = &host;
        // Set after the fresh Host is assigned, since that assignment clears it.
        host.slot_dir = dir.path();
        replay_session_host() = scripted();
    }
    void TearDown() override { replay_session_reset(); }

    // One boundary; the machine moves on by one frame.
    int step(int32_t pad = 0xFFFF, uint32_t sticks = 0x80808080u, int32_t* out_pad = nullptr,
             uint32_t* out_sticks = nullptr) {
        int32_t p = -1;
        uint32_t s = 0;
        const int r = replay_session_boundary(pad, sticks, out_pad ? out_pad : &p, out_sticks ? out_sticks : &s);
        // The machine advances after the call, so a boundary sees what the previous frame left:
        // cycle 1000 at the first, 1100 at the second.
        host.cycle += 100;
        // Flips one bit in a page chosen by the cycle, page 11 after the first step. Two runs that
        // start at the same cycle with the same RAM and take as many steps end with equal RAM.
        host.ram[4096 * (host.cycle / 100 % 512)] ^= 1;
        return r;
    }
    // A power-on recording of the given frames, stopped at the next boundary.
    fs::path record(uint32_t frames, uint32_t sticks = 0x80808080u) {
        const fs::path file = dir / "run.zuridi";
        fs::remove(file); // cases of a table share the folder
        EXPECT_TRUE(replay_session_record_power_on(file.c_str()));
        for (uint32_t i = 0; i < frames; ++i) EXPECT_TRUE(step(0xFFFF, sticks));
        // The key leaves a request that the next boundary carries out. That extra step returns 0
        // and stores no input, but it is where the file gets written.
        replay_session_toggle_record();
        EXPECT_FALSE(step());
        EXPECT_EQ(replay_session_state(), 0);
        return file;
    }
    // The machine as it was when the recording began.
    void rewind_machine() {
        // Cycle and RAM must go back together, because the cycle picks the page that each step
        // changes. The digest and the anchor settings stay as the test left them.
        host.cycle = 1000;
        host.ram.assign(kRam, 0);
    }
    // Reads the path that the tests hand to replay_session_set_verdict_path, which they do before
    // playback starts.
    std::string verdict() { return vdz_test::read_file(dir / "v.json"); }
};

TEST_F(ReplaySession, StoppingAfterNoFrameSavesNothing) {
    const fs::path file = dir / "none.zuridi";
    ASSERT_TRUE(replay_session_record_power_on(file.c_str()));
    // A power-on recording needs no anchor, so it is recording at once, without passing through
    // state 1.
    EXPECT_EQ(replay_session_state(), 2);
    replay_session_toggle_record();
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(host.osd.back(), "Replay not saved: nothing was recorded");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ReplaySession, ARecordingOf120FramesHoldsDigestsOfFrames0_60And120) {
    const fs::path file = record(120);
    const Parsed p = parse(file);
    EXPECT_EQ(p.records.size(), 120u);
    // The records cover frames 0 to 119. The digest of frame 120 belongs to the boundary where the
    // recording stops, so it describes the machine after the last recorded input.
    EXPECT_EQ(digest_frames(p), (std::vector<uint32_t>{0, 60, 120}));
    EXPECT_EQ(host.osd.back(), "Replay saved: run");
    EXPECT_TRUE(p.entries.count(0x306)); // power-on
    // Entry 0x301 holds an anchor state, which a recording that begins at power-on does without.
    EXPECT_FALSE(p.entries.count(0x301));
}

TEST_F(ReplaySession, SticksAreStoredInFileOrderAndPlayedBackInPadOrder) {
    const uint32_t sticks = 0x04030201u; // p0 = 1, p1 = 2, p2 = 3, p3 = 4
    const fs::path file = record(3, sticks);
    const Parsed p = parse(file);
    ASSERT_EQ(p.records.size(), 3u);
    // The file swaps the two bytes of each stick, so 1, 2, 3, 4 is stored as 2, 1, 4, 3. Four
    // different values make any other order visible.
    EXPECT_EQ(std::vector<uint8_t>(p.records[0].begin() + 6, p.records[0].begin() + 10),
              (std::vector<uint8_t>{2, 1, 4, 3}));

    rewind_machine();
    ASSERT_TRUE(replay_session_play_file(file.c_str()));
    int32_t pad = 0;
    uint32_t out = 0;
    // The live sticks are centred here, so getting the recorded value back proves that it came
    // from the file.
    ASSERT_TRUE(step(0xFFFF, 0x80808080u, &pad, &out));
    EXPECT_EQ(pad, 0xFFFF);
    EXPECT_EQ(out, sticks);
}

TEST_F(ReplaySession, AnAnchorRecordingWaitsForItsStateAndCarriesIt) {
    host.anchor_polls = 2;
    const fs::path file = dir / "a.zuridi";
    ASSERT_TRUE(replay_session_record_to(file.c_str()));
    EXPECT_EQ(replay_session_state(), 1);
    // With two pending polls the first two boundaries return 0 and leave no record. The third is
    // recorded, and the four steps below bring the total to five.
    EXPECT_FALSE(step());
    EXPECT_FALSE(step());
    EXPECT_TRUE(step()); // the anchor arrives and this boundary is recorded
    EXPECT_EQ(replay_session_state(), 2);
    for (int i = 0; i < 4; ++i) step();
    replay_session_toggle_record();
    step();
    const Parsed p = parse(file);
    EXPECT_EQ(p.records.size(), 5u);
    EXPECT_EQ(std::string(p.entries.at(0x301).begin(), p.entries.at(0x301).end()), "BXSPanch");
    // 128 x 96 pixels of 4 bytes are 49,152 bytes, and four more bytes make 49,156.
    EXPECT_EQ(p.entries.at(0x80000304u).size(), 4u + 128 * 96 * 4); // thumbnail
    EXPECT_FALSE(replay_session_record_to(file.c_str())) << "an existing file is never overwritten";
}

TEST_F(ReplaySession, PlaybackOfAnUnchangedRunEndsInSync) {
    const fs::path file = record(61);
    rewind_machine();
    replay_session_set_verdict_path((dir / "v.json").c_str());
    ASSERT_TRUE(replay_session_play_file(file.c_str()));
    EXPECT_EQ(replay_session_state(), 4);
    for (int i = 0; i < 61; ++i) ASSERT_TRUE(step()) << i;
    // The 61 inputs are used up, so this boundary compares the end state and closes the playback.
    // The digests checked are those of frames 0 and 60.
    EXPECT_FALSE(step());
    EXPECT_EQ(replay_session_last_result(), 1);
    EXPECT_EQ(replay_session_digests_checked(), 2u);
    EXPECT_EQ(host.osd.back(), "Replay finished (in sync)");
    const std::string v = verdict();
    EXPECT_NE(v.find("\"result\": \"in_sync\""), std::string::npos) << v;
    EXPECT_NE(v.find("\"frames_played\": 61,"), std::string::npos) << v;
    EXPECT_NE(v.find("\"differing_ram_pages\": 0,"), std::string::npos) << v;
    EXPECT_NE(v.find("\"power_on\": true"), std::string::npos) << v;
}

// A divergence at frame 60 in one part; only av leaves the run in sync.
TEST_F(ReplaySession, ADivergenceOnlyInAvEndsInSyncAndAnyOtherPartDoesNot) {
    // The mask has one bit for each part: 1 core, 2 av, 4 aux, 8 ext. The result is 1 for in sync
    // and 2 for out of sync.
    struct Case {
        const char* parts;
        uint32_t mask;
        int result;
    };
    for (const Case c : {Case{"av", 2, 1}, Case{"core", 1, 2}, Case{"aux", 4, 2}, Case{"ext", 8, 2}}) {
        SCOPED_TRACE(c.parts);
        // Gives each case a new session and Host. The temporary folder stays, which is why
        // record() first removes its file.
        TearDown();
        SetUp();
        const fs::path file = record(100);
        rewind_machine();
        ASSERT_TRUE(replay_session_play_file(file.c_str()));
        for (int i = 0; i < 100; ++i) {
            // The digest is changed before the step, since the session reads it during the
            // boundary. Mask 4 turns aux from 3 into 2 and leaves the other parts alone. It is put
            // back after the step, so boundary 60 is the one that differs.
            if (i == 60) {
                host.digest.core ^= c.mask & 1;
                host.digest.av ^= (c.mask >> 1) & 1;
                host.digest.aux ^= (c.mask >> 2) & 1;
                host.digest.ext ^= (c.mask >> 3) & 1;
            }
            step();
            if (i == 60) host.digest = ReplayStateDigest{1, 2, 3, 4};
        }
        EXPECT_FALSE(step());
        uint32_t frame = 0, parts = 0;
        ASSERT_TRUE(replay_session_first_divergence(&frame, &parts));
        EXPECT_EQ(frame, 60u);
        EXPECT_EQ(parts, c.mask);
        EXPECT_EQ(replay_session_last_result(), c.result);
        if (c.result == 2) {
            // RAM and cycle match at the end, so the digest alone puts this run out of sync.
            EXPECT_EQ(host.osd.back(), "Replay finished (out of sync: 0 RAM pages, cycle +0)");
        }
    }
}

TEST_F(ReplaySession, ADifferentEndRamOrCycleIsOutOfSync) {
    const fs::path file = record(10);
    rewind_machine();
    // Five cycles do not change the page that a step picks (1105 / 100 is still 11), so RAM ends
    // equal and the cycle is the sole difference reported.
    host.cycle += 5;
    ASSERT_TRUE(replay_session_play_file(file.c_str()));
    for (int i = 0; i < 10; ++i) step();
    EXPECT_FALSE(step());
    EXPECT_EQ(replay_session_last_result(), 2);
    EXPECT_EQ(host.osd.back(), "Replay finished (out of sync: 0 RAM pages, cycle +5)");
}

// The player takes over only after releasing everything once; sticks 80..176 are neutral.
TEST_F(ReplaySession, TakeOverNeedsNeutralInputFirst) {
    // Pad bits are 0 while a button is held, so 0xFFFF means none. The stick limits are inclusive:
    // 0x50 and 0xB0 still count as neutral, while 0x4F and 0xB1 take over.
    struct Case {
        int32_t pad;
        uint32_t sticks;
        bool takes_over;
    };
    const Case after_neutral[] = {
        {0xFFFF, 0x80808080u, false}, {0xFFFF, 0x80808050u, false}, {0xFFFF, 0xB0808080u, false},
        {0xFFFF, 0x8080804Fu, true},  {0xFFFF, 0xB1808080u, true},  {0xFFBF, 0x80808080u, true},
    };
    for (const Case& c : after_neutral) {
        SCOPED_TRACE(c.sticks);
        TearDown();
        SetUp();
        const fs::path file = record(20);
        rewind_machine();
        replay_session_set_verdict_path((dir / "v.json").c_str());
        ASSERT_TRUE(replay_session_play_file(file.c_str()));
        // A button already down when playback starts, perhaps the one that started it, must not
        // end it. The neutral step after this loop arms the take-over, and the input after that is
        // the one tested.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(step(0xFFBF)) << "held from the start";
        ASSERT_TRUE(step(0xFFFF));
        EXPECT_EQ(step(c.pad, c.sticks) == 0, c.takes_over);
        if (c.takes_over) {
            EXPECT_EQ(replay_session_state(), 0);
            EXPECT_EQ(replay_session_last_result(), 3);
            EXPECT_EQ(host.osd.back(), "Playback stopped: you have control");
            EXPECT_NE(verdict().find("\"result\": \"stopped_by_input\""), std::string::npos);
            // Playback had put the recording's settings in place, so handing over control must
            // give the player's own back, exactly once.
            EXPECT_EQ(host.restores, 1);
        }
    }
}

TEST_F(ReplaySession, RefusedPlaybackSaysWhyAndLeavesAFailedVerdict) {
    replay_session_set_verdict_path((dir / "v.json").c_str());
    EXPECT_FALSE(replay_session_play_file((dir / "missing.zuridi").c_str()));
    EXPECT_EQ(host.osd.back(), "Replay not played: cannot open the file");
    EXPECT_EQ(replay_session_last_result(), 4);
    EXPECT_EQ(replay_session_state(), 0);
    const std::string v = verdict();
    EXPECT_NE(v.find("\"result\": \"failed\""), std::string::npos) << v;
    EXPECT_NE(v.find("\"reason\": \"Replay not played: cannot open the file\""), std::string::npos) << v;

    const fs::path file = record(5);
    // A power-on replay carries no state to load, so it can be played only while the machine is
    // still at its start.
    host.at_power_on = false;
    EXPECT_FALSE(replay_session_play_file(file.c_str()));
    EXPECT_EQ(host.osd.back(), "Replay not played: it starts at power-on: play it from startup (--replay FILE)");
    EXPECT_EQ(host.restores, 0) << "the running game is untouched";

    // These 22 bytes are fewer than the 28 of the header, so the file must be refused without
    // reading past its end.
    vdz_test::write_file(dir / "junk.zuridi", "PSXRTI3 but not really");
    EXPECT_FALSE(replay_session_play_file((dir / "junk.zuridi").c_str()));
    EXPECT_EQ(replay_session_last_result(), 4);
}

TEST_F(ReplaySession, AnAnchorThatDoesNotLoadEndsAsFailed) {
    host.anchor_polls = 0;
    const fs::path file = dir / "a.zuridi";
    ASSERT_TRUE(replay_session_record_to(file.c_str()));
    for (int i = 0; i < 4; ++i) step();
    replay_session_toggle_record();
    step();
    // The bytes themselves are accepted, so play_file succeeds and waits in state 3. The failure
    // comes out at the next boundary, which asks for the load result.
    host.load_result = -1;
    replay_session_set_verdict_path((dir / "v.json").c_str());
    ASSERT_TRUE(replay_session_play_file(file.c_str()));
    EXPECT_EQ(replay_session_state(), 3);
    EXPECT_FALSE(step());
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(replay_session_last_result(), 4);
    EXPECT_EQ(host.osd.back(), "Replay not played: its anchor state does not load in this build");
    // Unlike a refusal before the start, this failure comes after the settings were applied, so
    // they have to be restored.
    EXPECT_EQ(host.restores, 1);
}

TEST_F(ReplaySession, TheRecordingKeyDuringPlaybackChangesNothingAndShutdownIsIncomplete) {
    const fs::path file = record(5);
    rewind_machine();
    replay_session_set_verdict_path((dir / "v.json").c_str());
    ASSERT_TRUE(replay_session_play_file(file.c_str()));
    replay_session_toggle_record();
    EXPECT_EQ(host.osd.back(), "Replay playing: take over to record");
    EXPECT_EQ(replay_session_state(), 4);
    EXPECT_TRUE(replay_session_owns_p1());
    // Shutting down in mid-playback still writes a verdict, so whoever reads the file can tell an
    // unfinished run from a failed one.
    replay_session_shutdown();
    EXPECT_EQ(replay_session_state(), 0);
    EXPECT_EQ(replay_session_last_result(), 0);
    EXPECT_NE(verdict().find("\"result\": \"incomplete\""), std::string::npos);
}

TEST_F(ReplaySession, TheRecordingKeyRecordsIntoTheNextFreeSlot) {
    // The content does not matter: the name alone marks slot 1 as taken, so the recording goes to
    // slot 2.
    vdz_test::write_file(dir / "replay_0000ABCD_disc1_slot01.zuridi", "x");
    replay_session_toggle_record();
    EXPECT_EQ(replay_session_state(), 1);
    // The first boundary finds the anchor pending and the other two are recorded, so there is
    // something to save.
    for (int i = 0; i < 3; ++i) step();
    replay_session_toggle_record();
    step();
    EXPECT_TRUE(fs::exists(dir / "replay_0000ABCD_disc1_slot02.zuridi"));
    EXPECT_EQ(host.osd.back(), "Replay saved: slot 2");
}

// Every 1,800 frames a power-on recording replaces its partial copy in one rename; the
// finished file takes its place.
TEST_F(ReplaySession, APowerOnRecordingKeepsAPartialCopyEvery1800Frames) {
    const fs::path file = dir / "long.zuridi", partial = dir / "long.partial.zuridi";
    ASSERT_TRUE(replay_session_record_power_on(file.c_str()));
    // Runs boundaries 0 to 1800. The copy made at the last of them holds the 1,800 inputs before
    // it, frames 0 to 1799.
    for (int i = 0; i <= 1800; ++i) step();
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_EQ(parse(partial).records.size(), 1800u);
    for (int i = 1801; i <= 3600; ++i) step();
    EXPECT_EQ(parse(partial).records.size(), 3600u);
    // Frame 3600 is a multiple of 60, so the copy ends with a digest of the very boundary it was
    // made at.
    EXPECT_EQ(digest_frames(parse(partial)).back(), 3600u);
    // The copy is written under a .tmp name first, and the rename must leave none behind.
    EXPECT_FALSE(fs::exists(partial.string() + ".tmp"));
    replay_session_toggle_record();
    step();
    // Boundaries 0 to 3600 were all recorded, one more than the last partial copy holds. The
    // stopping step adds none.
    EXPECT_EQ(parse(file).records.size(), 3601u);
    EXPECT_FALSE(fs::exists(partial)) << "the saved file replaces its partial copy";
}

} // namespace
