// One whole session of the program with every thread it has at work: the launcher opened by
// a plain run, PLAY clicked, the demo drawn by OpenGL with its audio thread, a state saved and
// loaded, and debug clients on the loopback port throughout. Built with ThreadSanitizer
// (scripts/tsan.sh), the run must end with no report; in other builds the same session
// checks that all of it works together.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/debug_client.h"
#include "window/demo_desktop.h"

namespace {

using namespace demo_desktop;

// The PLAY button of the default launcher window (1100 x 880).
constexpr int kPlayX = 1100 - 24 - 105, kPlayY = 880 - 24 - 92 + 8 + 23 + 23;

struct Tree : ProductTree {
    Tree() { fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive); }
    std::vector<std::string> plain(const std::vector<std::string>& env, const std::vector<std::string>& args) const {
        std::vector<std::string> a{"env", "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-u", "PSX_NO_LAUNCHER",
                                   "-u",  "VAV_SCRIPT", "-C", tree.root().string(), "VAVADADIZ_NO_FORWARD=1",
                                   "SDL_AUDIODRIVER=dummy"};
        a.insert(a.end(), env.begin(), env.end());
        a.push_back(program.string());
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
};

// A request whose reply must say ok.
void ask(int port, const std::string& line) {
    const vdz_test::DebugReply r = vdz_test::debug_request(port, line + "\n");
    EXPECT_TRUE(r.connected) << line;
    EXPECT_NE(r.bytes.find("\"ok\":true"), std::string::npos) << line << " -> " << r.bytes;
}

TEST(ThreadsSession, LauncherPlayGlSaveLoadAndDebugClientsInOneRun) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    const int port = vdz_test::free_loopback_port();
    const std::string shot = (t.tree / "launcher.png").string();
    vdz_test::RunningChild child(t.plain({"VAV_SCRIPT=wait:10;shot:" + shot + ";wait:100000"},
                                         {"--renderer", "opengl", "--debug-port", std::to_string(port)}));
    bool found = false;
    for (int i = 0; i < 1200 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no window\n" << child.err();
    ASSERT_NE(desk.title().find(" - Launcher"), std::string::npos) << desk.title();

    // The launcher has drawn its window once it took its own picture.
    ASSERT_TRUE(child.wait_for_error_output("launcher.png", 1200, 100)) << child.err();
    // Clicked again while the launcher is still up (a slow first frame may miss a click); a
    // click that finds the window gone came after PLAY closed it.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        (void)vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                   std::to_string(kPlayX), std::to_string(kPlayY), "click", "1"});
        closed = child.wait_for_error_output("tty: demo: start\n", 300, 100);
    }
    ASSERT_TRUE(closed) << "PLAY did not start the game\n" << child.out() << child.err();
    ASSERT_TRUE(demo_on_screen(desk, child));
    ASSERT_TRUE(child.wait_for_output("debug server LISTENING", 1200, 100)) << child.out();

    ask(port, "{\"cmd\":\"ping\"}");
    ask(port, "{\"cmd\":\"get_registers\",\"id\":1}");
    // A save waits at most 2 s of wall time for a safe resume PC; under ThreadSanitizer the
    // guest runs so slowly that a wait can pass none, so the request is made again.
    bool saved = false;
    for (int attempt = 1; attempt <= 5 && !saved; ++attempt) {
        ask(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":1,\"id\":2}");
        for (int poll = 0; poll < 1200 && !saved; ++poll) {
            child.wait_for_output("\x01", 1, 100);
            const std::string out = child.out();
            saved = out.find("savestate: SAVED slot 1 ") != std::string::npos;
            size_t failed = 0;
            for (size_t at = out.find("SAVE FAILED slot 1"); at != std::string::npos;
                 at = out.find("SAVE FAILED slot 1", at + 1))
                ++failed;
            if (failed >= size_t(attempt)) break;
        }
    }
    ASSERT_TRUE(saved) << child.out() << child.err();
    ask(port, "{\"cmd\":\"savestate_status\",\"id\":3}");
    ask(port, "{\"cmd\":\"savestate\",\"op\":\"load\",\"slot\":1,\"id\":4}");
    ASSERT_TRUE(child.wait_for_output("savestate: LOADED slot 1 ", 1200, 100)) << child.out() << child.err();
    ask(port, "{\"cmd\":\"get_registers\",\"id\":5}");
    ASSERT_TRUE(demo_on_screen(desk, child));

    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
    EXPECT_EQ(end.err.find("ThreadSanitizer"), std::string::npos) << end.err;
}

} // namespace
