// A boot recording (PSX_REPLAY_RECORD_BOOT=1) ended as a player ends a windowed run: the
// window manager's close request (WM_DELETE_WINDOW) sent to the demo's window. The file
// the program leaves plays back at once, in the same folder, with the verdict "in sync".
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "demo_desktop.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace demo_desktop;

// Asks the program to close rather than killing it, so its own shutdown path runs and can finish
// the recording. The call returns once the X server has the message, not once the program has
// acted on it; the caller has to wait for the exit.
void close_window(Desktop& desk) {
    ::Display* d = desk.display();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = desk.window();
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 selects the data.l member, whose items Xlib takes as longs even where a long has
    // 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, desk.window(), False, NoEventMask, &e);
    // Flushes the request; otherwise it could sit in Xlib's buffer while the test waits for the
    // child.
    XSync(d, False);
}

TEST(ReplayWindowClose, ABootRecordingEndedByClosingTheWindowPlaysBackInSync) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(
        t.argv({"SDL_AUDIODRIVER=dummy", "PSX_REPLAY_RECORD_BOOT=1", "PSX_REPLAY_TEST_INPUT_SEED=5"}));
    ASSERT_TRUE(demo_on_screen(desk, child));
    // Closing before this line appears could end the run with nothing recorded.
    ASSERT_TRUE(child.wait_for_output("replay_recording: path=")) << child.out();
    close_window(desk);
    const vdz_test::ChildResult rec = child.finish();
    EXPECT_EQ(rec.exit_status, 0) << rec.out << rec.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rec.out, m, std::regex("replay_recorded: path=(\\S+\\.zuridi) frames=([0-9]+) ")))
        << rec.out << rec.err;
    const std::string file = m[1].str(), frames = m[2].str();

    const fs::path verdict = t.tree / "v.json";
    // The replay run gets neither the input seed nor the boot recording switch.
    const vdz_test::ChildResult play = vdz_test::run_child(
        t.argv({"SDL_AUDIODRIVER=dummy", "PSX_REPLAY_EXIT_AT_END=1"},
               {"--replay", file, "--replay-verdict", verdict.string(), "--replay-fast"}));
    EXPECT_EQ(play.exit_status, 0) << play.out << play.err;
    const std::string v = vdz_test::read_file(verdict);
    // The closing comma keeps a count of 41 from matching 412.
    for (const std::string field : {std::string("\"result\": \"in_sync\","), "\"frames_played\": " + frames + ",",
                                    std::string("\"differing_ram_pages\": 0,")})
        EXPECT_NE(v.find(field), std::string::npos) << field << "\n" << v << play.out;
}

} // namespace
