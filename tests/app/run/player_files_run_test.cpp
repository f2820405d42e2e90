// The player's own files as a clumsy player leaves them, through the real program headless:
// a settings file far too large, a signal during a start-up read, a broken mods state file,
// the leftovers of killed runs, a full disk, a second copy in the same folder, and the debug
// server's peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "debug_port_run.h"
#include "player_tree.h"
#include "support/running_child.h"
#include "support/small_filesystem.h"

namespace {

namespace fs = std::filesystem;

const std::string kRunning = "tty: demo: running\n";

std::vector<std::string> headless(const PlayerTree& t, const std::vector<std::string>& args = {}) {
    std::vector<std::string> a{"env", "-C", t.tree.root().string(), t.program.string(), "--headless"};
    a.insert(a.end(), args.begin(), args.end());
    return a;
}

// A process that has ended: its pid names nobody now.
pid_t ended_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A settings.toml of one 64 MiB line: refused unread (the start takes as long as with a
// small file), set aside as settings.toml.bad with its size named, and the demo plays.
TEST(PlayerFilesRun, ASixtyFourMebibyteSettingsLineIsSetAsideUnread) {
    PlayerTree t;
    const std::string big = "[netplay]\nplayer_name = \"" + std::string(64u << 20, 'x') + "\"\n";
    vdz_test::write_file(t.tree / "settings.toml", big);
    vdz_test::RunningChild child(headless(t), {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output(kRunning, 1200, 100)) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("settings.toml is too large to be read (" + std::to_string(big.size()) +
                         " bytes; a settings file may hold at most 4 MiB), so ALL settings in it were ignored"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(t.tree / "settings.toml"));
    EXPECT_EQ(fs::file_size(t.tree / "settings.toml.bad"), big.size());
}

// SIGINT while start-up is still reading the player's files (a settings.toml just under the
// size bound, whose parse takes seconds) ends the whole program at once, killed by that
// signal, as the player's Ctrl+C would. The program reads no pipe, so a slow file it does
// read is what holds start-up here.
TEST(PlayerFilesRun, SigintDuringAStartUpReadEndsTheProgram) {
    PlayerTree t;
    vdz_test::write_file(t.tree / "settings.toml",
                         "[netplay]\nplayer_name = \"" + std::string((4u << 20) - 4096, 'x') + "\"\n");
    vdz_test::RunningChild child(headless(t), {"VAVADADIZ_NO_FORWARD=1"});
    // The title's file is read just before the player's settings.
    ASSERT_TRUE(child.wait_for_output("vavadadiz: loaded game config ")) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, -1) << r.out << r.err;
    EXPECT_EQ(r.term_signal, SIGINT) << r.out << r.err;
    EXPECT_EQ(r.err.find("tty: demo: running"), std::string::npos) << r.err;
}

// A garbage mods/state.toml: one notice names the file, it is kept as state.toml.bad, and
// save states work (a slot saved through the debug server).
TEST(PlayerFilesRun, ABrokenModsStateFileCostsTheModsNotTheSaveStates) {
    PlayerTree t;
    const fs::path state = t.tree / "mods" / "state.toml";
    fs::create_directories(state.parent_path());
    vdz_test::write_file(state, "format_version = \x01\x02 garbage [[[\n");
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(headless(t, {"--debug-port", std::to_string(port)}), {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output(kRunning, 1200, 100)) << child.out() << child.err();
    const std::string reply = vdz_test::debug_request(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":0}\n").bytes;
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    EXPECT_TRUE(child.wait_for_output("savestate: SAVED slot 0 ", 600, 100)) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    const std::string notice = "vavadadiz: mod choices ignored this run: " + state.string() + ": ";
    EXPECT_NE(r.err.find(notice), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; it was kept as " + state.string() + ".bad; the game starts with no mods selected\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("mods unavailable"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("cannot establish save-state scope"), std::string::npos) << r.err;
    EXPECT_EQ(vdz_test::read_file(state.string() + ".bad"), "format_version = \x01\x02 garbage [[[\n");
}

// What killed runs left (a derived disc's image, state.toml's temporaries, the capture
// store's in its current and its older naming) goes at the next start, which says how much it freed; a live writer's stays.
TEST(PlayerFilesRun, TheLeftoversOfKilledRunsGoAtTheNextStart) {
    PlayerTree t;
    const pid_t dead = ended_pid();
    const fs::path mods = t.tree / "mods";
    fs::create_directories(mods / "cache");
    const std::string d = std::to_string(dead);
    vdz_test::write_file(mods / "cache" / ("0123abcd.tmp." + d), std::string(1 << 20, 'd'));
    vdz_test::write_file(mods / ("state.toml.tmp." + d + ".1"), "format_version = 2\n");
    vdz_test::write_file(mods / "state.toml.tmp", "");
    const std::string live = "0123abcd.tmp." + std::to_string(::getpid()); // this test is alive
    vdz_test::write_file(mods / "cache" / live, "live");
    vdz_test::write_file(t.tree / ("overlay_captures.json.tmp." + d + ".7"), std::string(100, 'c'));
    // The name the capture store's writers used before: "<store>.<pid>.<n>.tmp".
    vdz_test::write_file(t.tree / ("overlay_captures.json." + d + ".3.tmp"), std::string(50, 'o'));

    const vdz_test::ChildResult r = t.run_until(kRunning);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("vavadadiz: removed the temporary files of runs that ended early from " + mods.string() +
                         " (3 files, " + std::to_string((1 << 20) + 19) + " bytes freed)\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(mods / "cache" / ("0123abcd.tmp." + d)));
    EXPECT_FALSE(fs::exists(mods / ("state.toml.tmp." + d + ".1")));
    EXPECT_FALSE(fs::exists(mods / "state.toml.tmp"));
    EXPECT_TRUE(fs::exists(mods / "cache" / live));
    EXPECT_FALSE(fs::exists(t.tree / ("overlay_captures.json.tmp." + d + ".7"))) << r.out;
    EXPECT_FALSE(fs::exists(t.tree / ("overlay_captures.json." + d + ".3.tmp"))) << r.out;
    EXPECT_NE(r.out.find("overlay_captures.json (2 files, 150 bytes freed)\n"), std::string::npos) << r.out;
}

// Two copies started together in one folder, each with its card folder: both start, every
// time, and neither leaves a temporary of the other's.
TEST(PlayerFilesRun, TwoCopiesInOneFolderBothStart) {
    PlayerTree t;
    fs::create_directories(t.tree / "mods");
    for (int round = 0; round < 5; ++round) {
        // A choice of a package this build lacks: both starts write state.toml afresh.
        vdz_test::write_file(t.tree / "mods" / "state.toml",
                             "format_version = 2\n\n[[package]]\nid = \"absent\"\nenabled = true\n");
        SCOPED_TRACE(round);
        vdz_test::RunningChild a(headless(t, {"--memcard-dir", (t.tree / "cards-a").string()}),
                                 {"VAVADADIZ_NO_FORWARD=1"});
        vdz_test::RunningChild b(headless(t, {"--memcard-dir", (t.tree / "cards-b").string()}),
                                 {"VAVADADIZ_NO_FORWARD=1"});
        EXPECT_TRUE(a.wait_for_error_output(kRunning, 1200, 100)) << a.out() << a.err();
        EXPECT_TRUE(b.wait_for_error_output(kRunning, 1200, 100)) << b.out() << b.err();
        a.send(SIGINT);
        b.send(SIGINT);
        const vdz_test::ChildResult ra = a.finish(), rb = b.finish();
        EXPECT_EQ(ra.exit_status, 0) << ra.err;
        EXPECT_EQ(rb.exit_status, 0) << rb.err;
        for (const auto& e : fs::directory_iterator(t.tree / "mods"))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

// The player's tree copied onto a 48 MiB file system of its own (the BIOS a tree under the
// build folder finds above itself goes beside it); the case fills the disk.
struct TreeOnSmallDisk {
    PlayerTree t;
    vdz_test::TempDir outside;
    const fs::path full = outside.path();
    const fs::path program = full / "program";
    vdz_test::SmallFilesystem disk{full, 48ull << 20};
    TreeOnSmallDisk() {
        if (!disk.mounted()) return;
        fs::copy(t.tree.root(), program, fs::copy_options::recursive);
        fs::create_directories(program / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, program / "bios" / "openbios.bin");
    }
    std::vector<std::string> argv(const std::vector<std::string>& args = {}) const {
        std::vector<std::string> a{"env", "-C", program.string(), (program / "vavadadiz").string(), "--headless"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
};

// The program folder on a file system with no room left: the demo starts and plays; what
// could not be written is a notice naming the cause.
TEST(PlayerFilesRun, OnAFullDiskTheDemoStartsWithANotice) {
    TreeOnSmallDisk d;
    if (!d.disk.mounted()) GTEST_SKIP() << "no file system of our own here: " << d.disk.why_not();
    // A choice whose package this build lacks: the start writes state.toml afresh without it.
    fs::create_directories(d.program / "mods");
    vdz_test::write_file(d.program / "mods" / "state.toml",
                         "format_version = 2\n\n[[package]]\nid = \"absent\"\nenabled = true\n");
    vdz_test::fill_filesystem(d.full, 0);
    vdz_test::RunningChild child(d.argv(), {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output(kRunning, 1200, 100)) << child.out() << child.err();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("start refused"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vavadadiz: mod choices not saved for the next start: cannot "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(d.program / "mods"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// With about 100 KB free a state (some 80 KB) still fits but its thumbnail (48 KB) does
// not: the save says it was saved without it, and no half thumbnail is left.
TEST(PlayerFilesRun, ASaveWithNoRoomForItsThumbnailSaysSo) {
    TreeOnSmallDisk d;
    if (!d.disk.mounted()) GTEST_SKIP() << "no file system of our own here: " << d.disk.why_not();
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(d.argv({"--debug-port", std::to_string(port)}), {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output(kRunning, 1200, 100)) << child.out() << child.err();
    vdz_test::fill_filesystem(d.full, 100 * 1024);
    const std::string reply = vdz_test::debug_request(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":0}\n").bytes;
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    ASSERT_TRUE(child.wait_for_output("savestate: slot 0 saved without its thumbnail (No space left on device)\n", 600,
                                      100))
        << child.out();
    child.send(SIGINT);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_NE(r.out.find("savestate: SAVED slot 0 "), std::string::npos) << r.out;
    bool state = false, thumb = false;
    for (const auto& e : fs::recursive_directory_iterator(d.program)) {
        state = state || e.path().extension() == ".pst";
        thumb = thumb || e.path().extension() == ".thumb" || e.path().filename().string().find(".thumb.") != std::string::npos;
    }
    EXPECT_TRUE(state);
    EXPECT_FALSE(thumb) << "a thumbnail, or a piece of one, was left";
}

// A client of another account on this machine is refused with one line; the player's own
// is served.
TEST(PlayerFilesRun, TheDebugServerServesOnlyThePlayersOwnUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user needs root";
    DebugPortRun run;
    ASSERT_TRUE(run.demo_running()) << run.child.err();
    const auto ping_as = [&](uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(run.port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
            const char line[] = "{\"cmd\":\"quit\"}\n";
            (void)::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
            char got[64];
            ::_exit(::recv(fd, got, sizeof got, 0) > 0 ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(ping_as(65534), 0) << "another user was answered";
    ASSERT_TRUE(run.child.wait_for_output("vavadadiz: debug server refused a connection from user 65534 (only user 0 "
                                          "may connect)\n",
                                          600, 100))
        << run.child.out();
    const nlohmann::json pong = run.ask("{\"cmd\":\"get_registers\",\"id\":9}");
    EXPECT_EQ(pong.value("ok", false), true) << pong.dump();
    run.child.send(SIGINT);
    const vdz_test::ChildResult r = run.child.finish();
    EXPECT_EQ(r.exit_status, 0) << "the refused quit reached the game\n" << r.out;
}

} // namespace
