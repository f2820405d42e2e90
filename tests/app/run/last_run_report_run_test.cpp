// The reports a run leaves, through the real program: the last-run report at a soft exit,
// a quit over the debug port and a crash signal, the BIOS phase line, and the fatal halt
// of a guest that returns (with and without the debug server) with its freeze dump.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player_tree.h"
#include "program_tree.h"
#include "returning_bios.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

// Brings the real program to different ends and reads what it leaves in its tree: the last-run
// report, freeze dumps, memory cards and output. Some tests use the player tree and end the run by
// a signal or a quit request. Others build a bare tree, where the guest stops by itself or its
// BIOS returns. The helpers read the files only after the child has finished, because the report
// describes how the run ended. Soft ends must leave no freeze dump, a crash or fatal halt exactly
// one.
const std::string kRunning = "tty: demo: running\n";
const std::string kExecuting = "vavadadiz runtime: executing from PC=0xBFC00000\n";
// Looked for inside the report's reason, not compared with the whole, so the reason may carry more
// text around it.
const std::string kHaltReason = "top-level dispatch returned PC=0";

// A file that cannot be opened gives an empty string, which read_report turns into a failed
// expectation.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ordered type keeps the keys as they stand in the file, which the row order test relies on.
// With no report the expectation fails first, and then parsing the empty text throws and ends the
// test.
nlohmann::ordered_json read_report(const fs::path& dir) {
    const std::string text = read_text(dir / "psx_last_run_report.json");
    EXPECT_FALSE(text.empty()) << "no report in " << dir;
    return nlohmann::ordered_json::parse(text);
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Looks at the folder itself and not below it. The order is whatever the directory gives, so
// callers use the count or a sole entry.
std::vector<fs::path> freeze_dumps(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) found.push_back(e.path());
    return found;
}

void expect_card(const fs::path& card) {
    // Must stop here if the file is missing, because file_size would throw. The ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_TRUE(fs::exists(card)) << card;
    EXPECT_EQ(fs::file_size(card), 131072u) << card;
    EXPECT_EQ(read_text(card).substr(0, 2), "MC") << card;
}

vdz_test::RunningChild start_player(const PlayerTree& t, std::vector<std::string> args = {}) {
    // env -C makes the tree the working directory, and the tests look for the report and the dumps
    // there.
    std::vector<std::string> argv{"env", "-C", t.tree.root().string(), t.program.string(), "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    return vdz_test::RunningChild(argv, {"VAVADADIZ_NO_FORWARD=1"});
}

TEST(LastRunReportRun, SigtermLeavesTheReportInTheRowsOrder) {
    PlayerTree t;
    vdz_test::RunningChild child = start_player(t);
    ASSERT_TRUE(child.wait_for_error_output(kRunning)) << child.out() << child.err();
    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const auto j = read_report(t.tree.root());
    // SIGTERM leads to an ordinary exit with status 0, so the reason is the exit itself and only
    // the origin names the signal.
    EXPECT_EQ(j["reason"], "atexit");
    EXPECT_EQ(j["exit_origin"], "signal_sigterm");
    ASSERT_TRUE(j["cpu"].is_object());
    EXPECT_EQ(j["cpu"]["gpr"].size(), 32u);
    EXPECT_EQ(j["ram_peeks"]["scratchpad"]["len"], 1024);
    // Two digits a byte: 1024 bytes give 2048 characters.
    EXPECT_EQ(j["ram_peeks"]["scratchpad"]["hex"].get<std::string>().size(), 2048u);
    const std::vector<std::string> rows = {
        "reason", "exit_origin", "autocompile_degraded", "autocompile_degraded_reason", "build", "timestamp", "frame",
        "dispatch_depth", "last_func_addr", "last_store_pc", "interp_unsupported", "start_refused",
        "launcher_status", "disc_warning", "changethread_in_handler", "interp_detail", "overlay_capture_queue",
        "settings", "kbless", "break_guest_vector", "cpu", "ram_peeks", "low_ram_at_entry", "cdrom",
        "overlay_loader", "recursion_func", "recent_fn", "stack_profile", "xprobe", "ce_profile", "dispatch_tail",
        "unknown_dispatch_tail", "segment_misses", "dirty_block_tail"};
    // Keeps the report's own order and drops keys that are not in rows, so a new key does not
    // break the test. The expected list is rows cut down to what is present, so comparing the two
    // checks order alone.
    std::vector<std::string> keys;
    for (const auto& item : j.items())
        if (std::find(rows.begin(), rows.end(), item.key()) != rows.end()) keys.push_back(item.key());
    // the three optional producers (stack profile, crossing probe, call-entry profile) may be absent
    std::vector<std::string> expected;
    for (const std::string& k : rows)
        if (j.contains(k)) expected.push_back(k);
    EXPECT_EQ(keys, expected);
    // The order check would also pass with rows missing, so this one counts them. An absent
    // stack_profile and an absent xprobe each add one: with both gone, 32 of the 34 rows must be
    // there.
    EXPECT_EQ(expected.size() + (j.contains("stack_profile") ? 0 : 1) + (j.contains("xprobe") ? 0 : 1), rows.size());

    // one phase line, at game entry, with the kernel's interpreted dispatches
    EXPECT_EQ(count_of(r.out, "vavadadiz: bios phase: "), 1u) << r.out;
    const size_t line = r.out.find("vavadadiz: bios phase: end=game_entry frame=");
    ASSERT_NE(line, std::string::npos) << r.out;
    const size_t kernel = r.out.find(" kernel=", line);
    ASSERT_NE(kernel, std::string::npos);
    // " kernel=" is eight characters long, so the number starts right after it; stoull stops at
    // the first character that is no digit.
    EXPECT_GT(std::stoull(r.out.substr(kernel + 8)), 0u) << r.out.substr(line, 200);
    EXPECT_FALSE(fs::exists(t.tree / "psx_last_run_report.json.tmp"));
    EXPECT_TRUE(freeze_dumps(t.tree.root()).empty()) << "no failure, no freeze dump";
}

TEST(LastRunReportRun, QuitAnswersThenEndsThroughThePlannedExit) {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child = start_player(t, {"--debug-port", std::to_string(port)});
    // Waits for the save, not just for the running line, because the card files are checked after
    // the quit.
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: card 1 save written")) << child.out() << child.err();
    const vdz_test::DebugReply reply = vdz_test::debug_request(port, "{\"cmd\":\"quit\",\"id\":9}\n");
    // The whole reply must arrive, newline included, although the request ends the program.
    EXPECT_EQ(reply.bytes, "{\"id\":9,\"ok\":true}\n");
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const auto j = read_report(t.tree.root());
    EXPECT_EQ(j["reason"], "atexit");
    EXPECT_EQ(j["exit_origin"], "tcp_quit");
    expect_card(t.tree / "card1.mcd");
    expect_card(t.tree / "card2.mcd");
}

TEST(LastRunReportRun, ACrashSignalReportsAndStillKills) {
    PlayerTree t;
    vdz_test::RunningChild child = start_player(t);
    ASSERT_TRUE(child.wait_for_error_output(kRunning)) << child.out() << child.err();
    child.send(SIGSEGV);
    const vdz_test::ChildResult r = child.finish();
    // The process must die by the signal itself, not exit with a code: -1 stands for no exit
    // status, and term_signal holds the signal.
    EXPECT_EQ(r.exit_status, -1);
    EXPECT_EQ(r.term_signal, SIGSEGV);
    // The name carries the signal's number, and SIGSEGV is 11 on Linux.
    EXPECT_EQ(read_report(t.tree.root())["reason"], "signal_11");
    EXPECT_EQ(freeze_dumps(t.tree.root()).size(), 1u);
}

// The test build whose BIOS returns: with PSX_EXIT_HALT the return is a fatal halt.
struct ReturningTree {
    app_test::ProgramTree tree;
    // Declared after tree because its initializer uses it, and members are built in declaration
    // order.
    fs::path program = tree / "vavadadiz";
    explicit ReturningTree(const char* built = VDZ_RETURNING_PROGRAM) {
        std::error_code ec;
        // A link saves copying the program. It fails across file systems, for example; the error
        // code keeps that from throwing, and the copy below takes over.
        fs::create_hard_link(built, program, ec);
        if (ec) fs::copy_file(built, program);
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"}) fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        // The disc is named by its path in the tree, the executable and seeds by paths fixed at
        // build time. The tree gets no compiled code for the demo, which the unknown dispatch test
        // depends on.
        tree.write("game.toml", "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
                                "\"\ndisc = \"" + (tree / "demo.cue").string() +
                                    "\"\ndisc_serials = [\"VDZD-00042\"]\n[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR
                                    "/demo/seeds.toml\"\n");
    }
    std::vector<std::string> argv(std::vector<std::string> args) const {
        std::vector<std::string> v{"env", "-C", tree.root().string(), program.string(), "--headless"};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }
};

// The demo's own code has no translation without its cache: every miss is recorded, and the
// report at the end still lists them (the ring outlives the static destructors).
TEST(LastRunReportRun, TheNormalEndListsTheUnknownDispatches) {
    // The ordinary program in the bare tree, not the test build that the constructor takes by
    // default.
    ReturningTree t(VDZ_PROGRAM);
    const vdz_test::ChildResult r =
        vdz_test::run_child(t.argv({}), {"VAVADADIZ_NO_FORWARD=1", "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0"});
    EXPECT_EQ(r.exit_status, 1) << r.err; // the guest stopped by itself
    const auto j = read_report(t.tree.root());
    EXPECT_EQ(j["reason"], "atexit");
    EXPECT_EQ(j["exit_origin"], "guest_stopped");
    EXPECT_GE(j["unknown_dispatch_tail"]["total"].get<int>(), 1);
    // The count describes the entries listed; the total is checked on its own and may be larger.
    EXPECT_EQ(j["unknown_dispatch_tail"]["entries"].size(), j["unknown_dispatch_tail"]["count"].get<size_t>());
    EXPECT_TRUE(freeze_dumps(t.tree.root()).empty());
}

// Wants exactly one dump, and stops before indexing if there is none.
void expect_fatal_dump(const fs::path& dir) {
    const auto dumps = freeze_dumps(dir);
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    EXPECT_EQ(name.rfind("psx_freeze_dump_psx-runtime_", 0), 0u) << name;
    // The last seven characters are "_0.json". The cut cannot go out of range, since freeze_dumps
    // returns only names with the longer prefix.
    EXPECT_EQ(name.substr(name.size() - 7), "_0.json") << name;
    const auto d = nlohmann::json::parse(read_text(dumps[0]));
    EXPECT_EQ(d["wedge_kind"], 4);
    EXPECT_EQ(d["wedge_kind_name"], "fatal");
    // The ring must be present as an array and hold nothing; a missing key would be null and fail.
    EXPECT_TRUE(d["heartbeat_ring"].is_array() && d["heartbeat_ring"].empty());
}

TEST(LastRunReportRun, AFatalHaltWithoutTheServerEndsWithOneAndKeepsItsReason) {
    ReturningTree t;
    // run_child waits for the program to end, so this also shows that a halt without the server
    // does not stay up.
    const vdz_test::ChildResult r = vdz_test::run_child(t.argv({}), {"VAVADADIZ_NO_FORWARD=1", "PSX_EXIT_HALT=1"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const auto j = read_report(t.tree.root());
    // The exit that follows must not replace the halt's reason with "atexit".
    EXPECT_NE(j["reason"].get<std::string>().find(kHaltReason), std::string::npos) << j["reason"];
    expect_fatal_dump(t.tree.root());
}

TEST(LastRunReportRun, AFatalHaltWithTheServerKeepsServingUntilSigterm) {
    ReturningTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(t.argv({"--debug-port", std::to_string(port)}),
                                 {"VAVADADIZ_NO_FORWARD=1", "PSX_EXIT_HALT=1"});
    // The fatal line proves that the halt has happened, so both requests below are served by a
    // halted program.
    ASSERT_TRUE(child.wait_for_error_output("FATAL: ")) << child.out() << child.err();
    const std::string frame = vdz_test::debug_request(port, "{\"cmd\":\"frame\",\"id\":4}\n").bytes;
    // Only the start is compared, because the reply goes on with more fields.
    EXPECT_EQ(frame.rfind("{\"id\":4,\"ok\":true", 0), 0u) << frame;
    const std::string again = vdz_test::debug_request(port, "{\"cmd\":\"dispatch_check\",\"id\":5}\n").bytes;
    // The request names no address, so 0 is looked up. A second answer shows that the halted
    // server takes more than one connection.
    EXPECT_EQ(again, "{\"id\":5,\"ok\":true,\"addr\":\"0x00000000\",\"found\":true,\"total\":0}\n");
    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    // Ended by SIGTERM the status is 0, unlike the 1 of a halt without the server, yet the report
    // must still give the halt as its reason.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(count_of(r.err, "FATAL: "), 1u) << r.err;
    EXPECT_NE(r.err.find("TCP debug server stays live on port " + std::to_string(port)), std::string::npos) << r.err;
    const auto j = read_report(t.tree.root());
    EXPECT_NE(j["reason"].get<std::string>().find(kHaltReason), std::string::npos) << j["reason"];
    expect_fatal_dump(t.tree.root());
}

} // namespace
