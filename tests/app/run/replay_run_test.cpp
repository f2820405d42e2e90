// Replays through the real program on the player's path (headless, the demo beside the
// program): a recording from power-on by switch, its playback with a verdict file, a copy
// with one digest bit flipped, a missing file, and a recording from a save state.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"
#include "support/child_process.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

// Reads four bytes as a little-endian word, so 3C 00 00 00 gives 60. The casts come before the
// shifts because a byte promotes to int, where a high byte shifted by 24 could reach the sign bit.
// The caller must keep at + 3 inside the vector.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Offset of the payload of the first extension entry with the tag, or 0.
size_t entry_payload(const std::vector<uint8_t>& b, uint32_t tag) {
    // The word at offset 24 holds the length of the extension area, which starts at offset 28.
    const size_t end = 28 + u32(b, 24);
    // An entry is a tag word, a size word and a payload padded to a multiple of four. A payload of
    // 5 bytes takes 8, so the step to the next entry is 16.
    for (size_t at = 28; at < end; at += 8 + ((u32(b, at + 4) + 3) & ~size_t(3)))
        if (u32(b, at) == tag) return at + 8;
    // Zero cannot be mistaken for a payload, since the first one possible starts at 28 + 8 = 36.
    return 0;
}

// Runs the program to its own end with the tree's root as working directory. The vectors are taken
// by value, so adding to them leaves the caller's lists alone.
vdz_test::ChildResult run(const PlayerTree& t, std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<std::string> argv{"env", "-C", t.tree.root().string(), t.program.string(), "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("VAVADADIZ_NO_FORWARD=1");
    return vdz_test::run_child(argv, env);
}

// Plays a file and leaves the verdict at the given path. The tests below expect exit status 0 for
// a playback in sync, 3 for a divergence and 4 for a file that could not be opened.
vdz_test::ChildResult play(const PlayerTree& t, const fs::path& file, const fs::path& verdict) {
    return run(t, {"--replay", file.string(), "--replay-verdict", verdict.string(), "--replay-fast"},
               {"PSX_REPLAY_EXIT_AT_END=1"});
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ReplayRun, APowerOnRecordingPlaysBackInSyncAndAFlippedDigestDiverges) {
    PlayerTree t;
    const vdz_test::ChildResult rec =
        run(t, {},
            {"PSX_REPLAY_RECORD_BOOT=1", "PSX_REPLAY_RECORD_FRAMES=600", "PSX_REPLAY_EXIT_AT_END=1",
             "PSX_REPLAY_TEST_INPUT_SEED=7"});
    ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
    std::smatch m;
    // The group captures the path from the program's output because the name carries a time stamp
    // the test cannot know beforehand.
    const std::regex started("replay_recording: path=(\\S+/replays/vavadadiz_demo-boot-\\d{8}T\\d{6}Z\\.zuridi) "
                             "power_on=1 cards=\\d+\n");
    ASSERT_TRUE(std::regex_search(rec.out, m, started)) << rec.out;
    const fs::path file = m[1].str();
    // Two steps up from the file must be the tree's root, which places the replays folder directly
    // in it.
    EXPECT_EQ(file.parent_path().parent_path(), t.tree.root()) << file;
    EXPECT_TRUE(std::regex_search(rec.out, std::regex("replay_recorded: path=" + file.string() +
                                                      " frames=600 steps=[1-9][0-9]*\n")))
        << rec.out;
    ASSERT_TRUE(fs::exists(file));

    const fs::path verdict = t.tree / "v.json";
    const vdz_test::ChildResult ok = play(t, file, verdict);
    EXPECT_EQ(ok.exit_status, 0) << ok.out << ok.err;
    const std::string v = vdz_test::read_file(verdict);
    // Digests are 60 frames apart, as the second entry below shows, so frames 0, 60 and on to 600
    // give 600 / 60 + 1 = 11. The comma in each field closes the value: 600 would otherwise also
    // match 6000.
    for (const char* field : {"\"schema\": \"vavadadiz-replay-verdict/1\",", "\"result\": \"in_sync\",",
                              "\"frames_played\": 600,", "\"frames_total\": 600,", "\"first_divergence_frame\": null,",
                              "\"digests_checked\": 11,", "\"differing_ram_pages\": 0,", "\"power_on\": true,"})
        EXPECT_TRUE(has(v, field)) << field << "\n" << v;
    std::smatch end, recorded;
    ASSERT_TRUE(std::regex_search(v, end, std::regex("\"end_cycle\": ([0-9]+)"))) << v;
    ASSERT_TRUE(std::regex_search(v, recorded, std::regex("\"recorded_end_cycle\": ([0-9]+)"))) << v;
    EXPECT_EQ(end[1].str(), recorded[1].str());

    // One bit of the core digest of frame 60 (the second entry) flipped.
    std::vector<uint8_t> bytes = vdz_test::read_bytes(file);
    // The payload has 4 bytes ahead of its 20-byte entries, and each entry starts with its frame
    // number, followed by the core digest. The second entry is therefore at + 4 + 20, and its
    // digest 4 bytes further on.
    const size_t digests = entry_payload(bytes, 0x303);
    ASSERT_NE(digests, 0u);
    // Checking the frame number first proves the offsets, so the flip lands in the digest and not
    // in some other field.
    ASSERT_EQ(u32(bytes, digests + 4 + 20), 60u);
    bytes[digests + 4 + 20 + 4] ^= 0x01;
    const fs::path flipped = t.tree / "flipped.zuridi";
    vdz_test::write_bytes(flipped, bytes);
    // The verdict path is used again, so the text of the first verdict had to be read before this
    // run.
    const vdz_test::ChildResult off = play(t, flipped, verdict);
    EXPECT_EQ(off.exit_status, 3) << off.out << off.err;
    EXPECT_TRUE(has(off.out, "replay_diverged: frame=60 parts=core core=")) << off.out;
    const std::string dv = vdz_test::read_file(verdict);
    for (const char* field :
         {"\"result\": \"diverged\",", "\"first_divergence_frame\": 60,", "\"divergence_parts\": \"core\","})
        EXPECT_TRUE(has(dv, field)) << field << "\n" << dv;

    // The verdict file still says diverged at this point. Finding failed in it afterwards shows
    // that a replay which never started writes a verdict too.
    const vdz_test::ChildResult missing = play(t, t.tree / "missing.zuridi", verdict);
    EXPECT_EQ(missing.exit_status, 4) << missing.out << missing.err;
    EXPECT_TRUE(has(missing.err, "replay: Replay not played: cannot open the file\n")) << missing.err;
    EXPECT_TRUE(has(vdz_test::read_file(verdict), "\"result\": \"failed\",")) << vdz_test::read_file(verdict);
}

TEST(ReplayRun, ARecordingFromASaveStateCarriesItsAnchorAndPlaysBackInSync) {
    PlayerTree t;
    const fs::path file = t.tree / "a.zuridi";
    // Recording is asked for at frame 120 and runs for 300 frames, which the playback counts from
    // the recording's own start: 300 played, not 420.
    const vdz_test::ChildResult rec =
        run(t, {},
            {"PSX_REPLAY_RECORD_FILE=" + file.string(), "PSX_REPLAY_RECORD_AT=120", "PSX_REPLAY_RECORD_FRAMES=300",
             "PSX_REPLAY_EXIT_AT_END=1"});
    ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
    EXPECT_TRUE(has(rec.out, "replay_recording: path=" + file.string() + "\n")) << rec.out;
    EXPECT_TRUE(has(rec.out, "replay_recorded: path=" + file.string() + " frames=300 steps=")) << rec.out;
    const std::vector<uint8_t> bytes = vdz_test::read_bytes(file);
    const size_t anchor = entry_payload(bytes, 0x301);
    // Stops here when the entry is absent, because offset 0 would make the next check compare the
    // file's header.
    ASSERT_NE(anchor, 0u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + anchor, bytes.begin() + anchor + 4),
              (std::vector<uint8_t>{0x42, 0x58, 0x53, 0x50}));

    const fs::path verdict = t.tree / "v.json";
    const vdz_test::ChildResult ok = play(t, file, verdict);
    EXPECT_EQ(ok.exit_status, 0) << ok.out << ok.err;
    const std::string v = vdz_test::read_file(verdict);
    // With the same spacing of 60 frames, 300 / 60 + 1 gives 6 digests.
    for (const char* field : {"\"result\": \"in_sync\",", "\"frames_played\": 300,", "\"digests_checked\": 6,",
                              "\"power_on\": false,"})
        EXPECT_TRUE(has(v, field)) << field << "\n" << v;
}

// A boot recording ended the ways a player ends a run, between two frames: the debug
// server's quit command and SIGTERM (closing the window is in the desktop tests). The end
// state is the one taken at the recording's last frame boundary, so playing the file back
// at once on the same build ends in sync.
struct EndOfRun {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    bool by_quit; // else SIGTERM
};

class ReplayEndedRun : public ::testing::TestWithParam<EndOfRun> {};

TEST_P(ReplayEndedRun, PlaysBackInSync) {
    PlayerTree t;
    // Chosen before the start because the program takes the port as an argument and the quit
    // request needs the same one.
    const int port = vdz_test::free_loopback_port();
    // No frame count and no exit at the end are set here, so the recording stays open until the
    // test ends the run.
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port",
                                  std::to_string(port)},
                                 {"VAVADADIZ_NO_FORWARD=1", "PSX_REPLAY_RECORD_BOOT=1", "PSX_REPLAY_TEST_INPUT_SEED=3"});
    // Both waits come before the ending: the recording must have been announced and the demo be
    // running, or the run could end with nothing worth playing back.
    ASSERT_TRUE(child.wait_for_output("replay_recording: path=")) << child.out() << child.err();
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    if (GetParam().by_quit)
        vdz_test::debug_request(port, "{\"cmd\":\"quit\",\"id\":1}\n");
    else
        child.send(SIGTERM);
    const vdz_test::ChildResult rec = child.finish();
    EXPECT_EQ(rec.exit_status, 0) << rec.out << rec.err;
    std::smatch m;
    // The length depends on when the ending arrived, so it is read from the output and then
    // required of the verdict as frames_played.
    ASSERT_TRUE(std::regex_search(rec.out, m, std::regex("replay_recorded: path=(\\S+\\.zuridi) frames=([0-9]+) ")))
        << rec.out << rec.err;
    const fs::path file = m[1].str();
    const std::string frames = m[2].str();

    const fs::path verdict = t.tree / "v.json";
    const vdz_test::ChildResult ok = play(t, file, verdict);
    EXPECT_EQ(ok.exit_status, 0) << ok.out << ok.err;
    EXPECT_TRUE(has(ok.out, "Replay finished (in sync)")) << ok.out;
    const std::string v = vdz_test::read_file(verdict);
    // The explicit strings give the list a single element type, since the frames entry is already
    // a std::string built by concatenation.
    for (const std::string field : {std::string("\"result\": \"in_sync\","), "\"frames_played\": " + frames + ",",
                                    std::string("\"first_divergence_frame\": null,"),
                                    std::string("\"differing_ram_pages\": 0,")})
        EXPECT_TRUE(has(v, field)) << field << "\n" << v;
}

// The last argument names the cases after their field, giving
// Exits/ReplayEndedRun.PlaysBackInSync/quit_command instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Exits, ReplayEndedRun,
                         ::testing::Values(EndOfRun{"quit_command", true}, EndOfRun{"sigterm", false}),
                         [](const ::testing::TestParamInfo<EndOfRun>& i) { return std::string(i.param.name); });

} // namespace
