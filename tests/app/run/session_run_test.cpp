// A whole run as the player meets it: the program, headless, in a folder tree with the
// build's OpenBIOS and the demo's disc, from start-up through the guest run to its end:
// the soft exit of Ctrl+C, the normal end of a guest that returns (a test build of the
// program whose BIOS returns after a few VBlanks), the environment's boot switches and
// the netplay start's refusals.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program_tree.h"
#include "returning_bios.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "support/demo_sites.h"

namespace {

namespace fs = std::filesystem;

// Serves two ways: tests wait for it before they send a signal, and its absence shows that a
// refused start never reached the guest.
const std::string kExecuting = "vavadadiz runtime: executing from PC=0xBFC00000\n";
// A guest that returns ended by itself, not as the player asked: never status 0.
constexpr int kGuestStopped = 1;
const std::string kStoppedLine = "vavadadiz: the game stopped by itself at PC=0x00000000 (nothing left to run); the run "
                                 "did not end as asked\n";

// extra lands after the [game] keys and before the next table, so it can be one more [game] key,
// such as entry_pc, or a whole table of its own, such as [controller].
std::string demo_game(const fs::path& disc, const std::string& extra = "") {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE "\"\n" +
           (disc.empty() ? std::string() : "disc = \"" + disc.string() + "\"\n") + "disc_serials = [\"VDZD-00042\"]\n" +
           extra + "[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\n" + vdz_test::demo_ravedailer_sites() +
           vdz_test::demo_cull_sites();
}

// Binary mode keeps card images byte for byte. A file that can't be opened reads as an empty
// string, so a comparison fails instead of throwing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder for each run, holding the program and the BIOS image. The cards, settings and
// exit trace of a run are written and looked for in its root.
struct RunTree {
    app_test::ProgramTree tree;
    fs::path program;
    explicit RunTree(const char* built = VDZ_PROGRAM) {
        const fs::path to = tree / "vavadadiz";
        std::error_code ec;
        // A hard link saves copying the program but can't cross file systems. The error code keeps
        // that from throwing, and the copy takes over.
        fs::create_hard_link(built, to, ec);
        if (ec) fs::copy_file(built, to);
        program = to;
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
    }
    fs::path place_demo() const {
        // A cue sheet refers to its data file by name, so both files go into the same folder.
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        return tree / "demo.cue";
    }
    std::vector<std::string> argv(const std::vector<std::string>& args) const {
        // env -C changes to the tree's root before it starts the program, so relative paths
        // resolve inside the tree and the test's own working directory stays as it is.
        std::vector<std::string> v{"env", "-C", tree.root().string(), program.string()};
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }
    // Blocks until the program ends, so it suits only runs that end by themselves. Tests that have
    // to send a signal start a RunningChild instead and pass VAVADADIZ_NO_FORWARD themselves.
    vdz_test::ChildResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        env.push_back("VAVADADIZ_NO_FORWARD=1");
        return vdz_test::run_child(argv(args), env);
    }
    // Every file the run left in the tree, for the temporary-file check.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(tree.root())) names.push_back(e.path().filename());
        return names;
    }
};

// Looks for the marks anywhere in the name, because a temporary carries more after them, as in
// card1.mcd.tmp.<pid>.<n>.
bool has_temporary(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (n.find(".tmp") != std::string::npos || n.find(".part") != std::string::npos) return true;
    return false;
}

void expect_card(const fs::path& card) {
    // The assertion leaves only this helper, and the calling test goes on. It has to come first
    // because file_size throws for a missing file.
    ASSERT_TRUE(fs::exists(card)) << card;
    // 131072 bytes is a whole 128 KiB card image, and a formatted card begins with the letters MC.
    EXPECT_EQ(fs::file_size(card), 131072u) << card;
    EXPECT_EQ(read_file(card).substr(0, 2), "MC") << card;
}

// The program's run lines on the demo; the demo's own code has no compiled translation in
// this build, so the run is told to survive the jump to it and ends when the guest returns.
TEST(HeadlessRun, TheRunLinesOfTheDemoOnTheBundledBios) {
    RunTree t;
    t.tree.write("game.toml", demo_game(t.place_demo()));
    const auto r = t.run({"--headless"}, {"PSX_FAIL_FAST_UNKNOWN_DISPATCH=0"});
    EXPECT_EQ(r.exit_status, kGuestStopped) << r.out << r.err;
#ifdef VDZ_WINDOW_STAGE
    EXPECT_NE(r.out.find("vavadadiz: headless frontend enabled\n"), std::string::npos) << r.out;
#endif
    // The boot summary and the executing line are searched for as one string, so any output
    // between the two fails the test.
    EXPECT_NE(r.out.find("vavadadiz: bios_backend=HLE (LLE fallback)  bios_boot=HLE (shell skipped)  "
                         "image=OpenBIOS\n" +
                         kExecuting),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("vavadadiz: thread scheduler = "), std::string::npos) << r.out;
}

// The parameter is the signal number to send.
class SoftExit : public ::testing::TestWithParam<int> {};

// Ctrl+C (or SIGTERM) on a headless run: the handler only notes it; the next VBlank ends
// the run through the runtime's shutdown with status 0, the cards written whole.
TEST_P(SoftExit, AHeadlessRunEndsWithZeroAtItsNextVBlank) {
    RunTree t(VDZ_RETURNING_PROGRAM);
    t.tree.write("game.toml", demo_game(t.place_demo()));
    // The BIOS of this build would return after a few VBlanks. The variable keeps it running, so
    // only the signal can end the run.
    vdz_test::RunningChild child(t.argv({"--headless"}),
                                 {"VAVADADIZ_NO_FORWARD=1", std::string(returning_bios::kNeverReturnEnv) + "=1"});
    // The signal must wait for this line. Sent sooner, it could arrive before the guest run has
    // begun, and the test would say nothing about a soft exit.
    ASSERT_TRUE(child.wait_for_output(kExecuting)) << child.out() << child.err();
    child.send(GetParam());
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("execution completed"), std::string::npos) << "the guest never returned";
    // The trace belongs to a guest that returns. NormalEnd below checks that it is written in that
    // case.
    EXPECT_FALSE(fs::exists(t.tree / "psx_zad_exit_trace.json")) << "a soft exit is not the guest's end";
    expect_card(t.tree / "card1.mcd");
    expect_card(t.tree / "card2.mcd");
    EXPECT_FALSE(has_temporary(t.leftovers()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SoftExit, ::testing::Values(SIGINT, SIGTERM));

// Two copies of one program on one card folder, the title naming no program discs: the
// second is refused before it touches a card, so neither writes its whole card image over
// a save of the other; the first runs on and ends as asked.
TEST(CardFolder, ASecondCopyOnTheSameCardsIsRefused) {
    RunTree t(VDZ_RETURNING_PROGRAM);
    t.tree.write("game.toml", demo_game(t.place_demo()));
    // A blank 128 KiB image with the MC mark and 128 recognisable bytes at 0x2000, so the
    // comparison at the end notices any byte that changed.
    std::string card(131072, '\0');
    card[0] = 'M';
    card[1] = 'C';
    std::fill(card.begin() + 0x2000, card.begin() + 0x2080, '\x5A'); // a save of the player's
    t.tree.write("card1.mcd", card);

    const std::vector<std::string> env = {"VAVADADIZ_NO_FORWARD=1",
                                          std::string(returning_bios::kNeverReturnEnv) + "=1"};
    vdz_test::RunningChild first(t.argv({"--headless"}), env);
    // The first copy has to be up before the second starts, or it would be open which of the two
    // gets refused.
    ASSERT_TRUE(first.wait_for_output(kExecuting)) << first.out() << first.err();

    const auto second = t.run({"--headless"}, {std::string(returning_bios::kNeverReturnEnv) + "=1"});
    EXPECT_EQ(second.exit_status, 1) << second.out << second.err;
    EXPECT_NE(second.err.find("Already running: Another program of this game is running from this folder."),
              std::string::npos)
        << second.err;
    // The tag in brackets is the stable name of the refusal. The sentence checked before it is
    // what the player reads.
    EXPECT_NE(second.err.find("vavadadiz: start refused (already_running)\n"), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find(kExecuting), std::string::npos) << "nothing after the refusal runs";

    first.send(SIGTERM);
    const vdz_test::ChildResult r = first.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    // Compared only after the first copy has ended, so the test also covers what that copy writes
    // to the card on its way out.
    EXPECT_EQ(read_file(t.tree / "card1.mcd"), card) << "the save is still there";
    EXPECT_FALSE(has_temporary(t.leftovers()));
}

// What writers killed mid-write left beside the cards goes at the next start; a file of a
// writer that still runs stays.
TEST(CardFolder, StaleCardTemporariesAreClearedAtStart) {
    RunTree t(VDZ_RETURNING_PROGRAM);
    t.tree.write("game.toml", demo_game(t.place_demo()));
    // Yields a process number that belonged to a real process and is now free. The child must be
    // waited for, since an unreaped one would still count as existing.
    const pid_t gone = ::fork();
    // _exit leaves at once, without running exit handlers or flushing the output buffers copied
    // from the test process.
    if (gone == 0) ::_exit(0);
    int status = 0;
    ::waitpid(gone, &status, 0);
    std::vector<std::string> stale;
    // The name carries the writer's process number and a counter. With 123 files the clean-up has
    // to take whatever is there, not just the first few counters.
    for (int n = 0; n < 123; ++n) stale.push_back("card1.mcd.tmp." + std::to_string(gone) + "." + std::to_string(n));
    stale.push_back("card2.mcd.tmp." + std::to_string(gone) + ".0");
    for (const auto& name : stale) t.tree.write(name, std::string(131072, '\xEE'));
    // The test's own process number stands for a living writer, since this process outlasts the
    // program it starts.
    const std::string live = "card1.mcd.tmp." + std::to_string(::getpid()) + ".0";
    t.tree.write(live, "a writer that still runs");

    // No never-return variable is passed, so the guest returns by itself and run() gets to its
    // end.
    const auto r = t.run({"--headless"});
    EXPECT_NE(r.out.find(kExecuting), std::string::npos) << r.out << r.err;
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(t.tree / name)) << name;
    EXPECT_TRUE(fs::exists(t.tree / live));
    expect_card(t.tree / "card1.mcd");
    expect_card(t.tree / "card2.mcd");
}

// The stack pointer 0x801FFF02 is cleared to 0x801FFF00, and minus 64 gives the first row,
// 0x801FFEC0. The words come from returning_bios::word, so the rows prove that guest memory was
// read.
std::string expected_trace() {
    std::string want =
        "{\n  \"final_pc\": \"0x00000000\",\n  \"final_ra\": \"0x80012344\",\n  \"final_sp\": "
        "\"0x801FFF02\",\n  \"fntrace_seq\": 0,\n  \"tail\": [\n  ],\n  \"stack\": [\n";
    for (uint32_t i = 0; i < returning_bios::kStackWords; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", 0x801FFEC0u + 4 * i,
                      returning_bios::word(i), i + 1 < returning_bios::kStackWords ? "," : "");
        want += line;
    }
    return want + "  ]\n}\n";
}

TEST(NormalEnd, AReturningGuestCompletesAndLeavesTheExitTrace) {
    RunTree t(VDZ_RETURNING_PROGRAM);
    t.tree.write("game.toml", demo_game(t.place_demo()));
    const auto r = t.run({"--headless"});
    ASSERT_EQ(r.exit_status, kGuestStopped) << r.out << r.err;
    EXPECT_NE(r.err.find(kStoppedLine), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(kExecuting), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("vavadadiz runtime: execution completed, PC=0x00000000\n"
                         "vavadadiz runtime: [slice diag] slice_fired="),
              std::string::npos)
        << r.out;
    // The whole file is compared, so a change to the trace's layout has to be made in
    // expected_trace as well as in run_end_test.cpp.
    EXPECT_EQ(read_file(t.tree / "psx_zad_exit_trace.json"), expected_trace());
    expect_card(t.tree / "card1.mcd");
    EXPECT_FALSE(has_temporary(t.leftovers()));
}

TEST(NormalEnd, ExitHaltStopsOnlyWhenOn) {
    // "yes" switches the halt on like "1", while "0" and an empty value leave it off. The status
    // is 1 in all four cases, so only the messages tell a halt from a plain end.
    const struct {
        const char* value;
        int status;
        bool halted;
    } cases[] = {{"1", 1, true}, {"yes", 1, true}, {"0", kGuestStopped, false}, {"", kGuestStopped, false}};
    for (const auto& c : cases) {
        RunTree t(VDZ_RETURNING_PROGRAM);
        t.tree.write("game.toml", demo_game(t.place_demo()));
        const auto r = t.run({"--headless"}, {std::string("PSX_EXIT_HALT=") + c.value});
        EXPECT_EQ(r.exit_status, c.status) << c.value << r.out << r.err;
        const bool halted = r.err.find("top-level dispatch returned PC=0 (abnormal boot exit \u2014 inspect live)") !=
                            std::string::npos;
        EXPECT_EQ(halted, c.halted) << c.value << r.err;
        // The completion line and the halt exclude each other: one of the two shows in each case.
        EXPECT_EQ(r.out.find("execution completed") != std::string::npos, !c.halted) << c.value;
        EXPECT_TRUE(fs::exists(t.tree / "psx_zad_exit_trace.json")) << "written before the halt";
    }
}

TEST(GuestBootSwitches, LoadSlotTexts) {
    // 12 is the first number past the range and -1 lies below it. "3x" is refused as a whole
    // rather than read as 3, and an empty value counts as not set.
    const struct {
        const char* value;
        const char* line; // null: no PSX_LOAD_SLOT line at all
        bool on_err;
    } cases[] = {
        {"12", "vavadadiz: PSX_LOAD_SLOT=12 ignored (expected 0..11)\n", true},
        {"-1", "vavadadiz: PSX_LOAD_SLOT=-1 ignored (expected 0..11)\n", true},
        {"3x", "vavadadiz: PSX_LOAD_SLOT=3x ignored (expected 0..11)\n", true},
        {"5", "vavadadiz: PSX_LOAD_SLOT=5 staged\n", false},
        {"", nullptr, false},
    };
    for (const auto& c : cases) {
        RunTree t(VDZ_RETURNING_PROGRAM);
        t.tree.write("game.toml", demo_game(t.place_demo()));
        const auto r = t.run({"--headless"}, {std::string("PSX_LOAD_SLOT=") + c.value});
        // A refused slot is only reported. The guest still boots and ends as it does without the
        // variable.
        EXPECT_EQ(r.exit_status, kGuestStopped) << c.value << r.err;
        if (c.line)
            EXPECT_NE((c.on_err ? r.err : r.out).find(c.line), std::string::npos) << c.value << r.out << r.err;
        else
            EXPECT_EQ((r.out + r.err).find("PSX_LOAD_SLOT"), std::string::npos) << r.out << r.err;
    }
}

TEST(GuestBootSwitches, ATitleWithoutGameEntryIgnoresTheLoadSlot) {
    RunTree t(VDZ_RETURNING_PROGRAM);
    // The extra line becomes a [game] key. An entry of 0 is how this title says it has none.
    t.tree.write("game.toml", demo_game(t.place_demo(), "entry_pc = \"0x0\"\n"));
    // 12 would be reported as out of range for a title with an entry, so silence shows that the
    // variable is passed over altogether.
    const auto r = t.run({"--headless"}, {"PSX_LOAD_SLOT=12"});
    EXPECT_EQ(r.exit_status, kGuestStopped) << r.out << r.err;
    EXPECT_NE(r.out.find(kExecuting), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("PSX_LOAD_SLOT"), std::string::npos) << r.out << r.err;
}

TEST(GuestBootSwitches, BiosHleOffInTheEnvironmentBeatsSettings) {
    // The second row is the control: its variable is not the switch, so the settings file decides
    // and HLE stays on. Without it, the first row could not show that the environment overrode
    // anything.
    const struct {
        const char* env;
        const char* backend;
    } cases[] = {{"PSX_BIOS_HLE=0", "bios_backend=LLE (ravedailed BIOS)  "},
                 {"PSX_BIOS_HLE_UNSET=1", "bios_backend=HLE (LLE fallback)  "}};
    for (const auto& c : cases) {
        RunTree t(VDZ_RETURNING_PROGRAM);
        t.tree.write("game.toml", demo_game(t.place_demo()));
        // Asks for HLE in both cases, so an LLE result can only come from the environment.
        t.tree.write("settings.toml", "settings_format = 2\n[video]\nbios_hle = true\n");
        const auto r = t.run({"--headless"}, {c.env});
        EXPECT_EQ(r.exit_status, kGuestStopped) << r.err;
        EXPECT_NE(r.out.find(std::string("vavadadiz: ") + c.backend), std::string::npos) << c.env << r.out;
    }
}

TEST(NetplayStart, EveryRefusalEndsWithOne) {
    // Each row meets the condition that stopped the row before it: a disc, then the default bind
    // address, then the default pad. The last row therefore gets as far as starting the transport.
    const struct {
        const char* name;
        bool disc;
        std::string extra_game;
        std::vector<std::string> args;
        const char* kind;
        const char* err_text;
    } cases[] = {
        {"no disc",
         false,
         "",
         {"--netplay"},
         "netplay_disc",
         "vavadadiz: netplay refused \u2014 no verified disc TOC fingerprint (mount the supported .cue dump)\n"},
        {"empty bind",
         true,
         "",
         {"--netplay", "--net-bind", ""},
         "netplay_address",
         "vavadadiz: netplay refused \u2014 empty bind (bind='' peer='' session=1)\n"},
        {"GunCon on port 1",
         true,
         "[controller]\np1_device = \"guncon\"\n",
         {"--netplay"},
         "netplay_seat",
         "vavadadiz: netplay refused \u2014 Netplay needs a pad or the keyboard: port 1 is set to a GunCon. Change "
         "the controller for that port and start again.\n"},
        {"no transport",
         true,
         "",
         {"--netplay"},
         "netplay_start",
         "vavadadiz: netplay start failed (-1) \u2014 This build has no netplay: it was built without the netplay "
         "library. (slot=0 bind=0.0.0.0:7777 peer=)\n"},
    };
    for (const auto& c : cases) {
        RunTree t;
        // The case without a disc gets no game.toml at all, so nothing names an image to take a
        // fingerprint from.
        if (c.disc) t.tree.write("game.toml", demo_game(t.place_demo(), c.extra_game));
        std::vector<std::string> args{"--headless"};
        // The arguments go over as separate strings, so the empty text after --net-bind arrives as
        // a real, empty argument.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = t.run(args);
        EXPECT_EQ(r.exit_status, 1) << c.name << r.out << r.err;
        EXPECT_NE(r.err.find(c.err_text), std::string::npos) << c.name << r.err;
        EXPECT_NE(r.err.find(std::string("vavadadiz: start refused (") + c.kind + ")\n"), std::string::npos)
            << c.name << r.err;
        EXPECT_EQ(r.out.find(kExecuting), std::string::npos) << c.name << ": nothing boots";
    }
}

} // namespace

namespace {

// The program's listener as /proc/net/tcp shows it: the local addresses listening on port.
std::vector<std::string> listeners_on(int port) {
    std::ifstream in("/proc/net/tcp");
    std::vector<std::string> found;
    std::string line;
    char want[8];
    // The table writes ports as four upper-case hex digits: 7777 becomes ":1E61". That is five
    // characters and the terminator, which fit in the eight bytes.
    std::snprintf(want, sizeof want, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // 0A is the kernel's code for a listening socket. The heading row has a word in that
        // column and drops out. Cutting the last five characters, the colon and the port, leaves
        // the address.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want)
            found.push_back(local.substr(0, local.size() - 5));
    }
    return found;
}

} // namespace

// --debug-port on the player's headless run of the demo: the server listens on loopback
// only; the I/O thread answers ping, the emulator thread the table's commands (the demo's
// code has no translation in this build, so the run halts and keeps serving), an empty
// line is closed unanswered, and SIGTERM ends the run with 0.
TEST(DebugPort, AHeadlessRunServesTheLoopbackProtocol) {
    RunTree t;
    t.tree.write("game.toml", demo_game(t.place_demo()));
    const int port = vdz_test::free_loopback_port();
    const std::string listening = "vavadadiz: debug server LISTENING on 127.0.0.1:" + std::to_string(port) + "\n";
    vdz_test::RunningChild child(t.argv({"--headless", "--debug-port", std::to_string(port)}),
                                 {"VAVADADIZ_NO_FORWARD=1"});
    // No request may go out before this line, since nothing accepts connections on the port until
    // then.
    ASSERT_TRUE(child.wait_for_output(listening)) << child.out() << child.err();
    EXPECT_EQ(listeners_on(port), std::vector<std::string>{"0100007F"});

    // The reply has id 0 although the request sent 7. The unknown command further down gets its
    // own id back.
    EXPECT_EQ(vdz_test::debug_request(port, "{\"cmd\":\"ping\",\"id\":7}\n").bytes,
              "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n");
    const std::string bare = vdz_test::debug_request(port, "ping\n").bytes;
    // rfind from position 0 can match only at the start, which makes it a prefix test. The bare
    // word gets the longer reply with the frame and the miss counters.
    EXPECT_EQ(bare.rfind("{\"id\":0,\"ok\":true,\"frame\":", 0), 0u) << bare;
    EXPECT_NE(bare.find("\"dispatch_miss_total\":"), std::string::npos) << bare;
    EXPECT_NE(bare.find("\"dispatch_miss_unique\":"), std::string::npos) << bare;
    EXPECT_NE(bare.find("\"segment_miss_total\":"), std::string::npos) << bare;
    const std::string gte = vdz_test::debug_request(port, "{\"cmd\":\"gte_state\",\"id\":1}\n").bytes;
    const size_t data = gte.find("\"gte_data\":[");
    ASSERT_NE(data, std::string::npos) << gte;
    // Counts the quoted hex values by their opening characters. Split at "gte_data", the reply
    // must hold 32 values on each side, for the GTE's 32 data and 32 control registers.
    const auto items = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("\"0x"); at != std::string::npos; at = text.find("\"0x", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(items(gte.substr(0, data)), 32u) << gte;
    EXPECT_EQ(items(gte.substr(data)), 32u) << gte;
    EXPECT_EQ(vdz_test::debug_request(port, "{\"cmd\":\"GET_REGISTERS\",\"id\":3}\n").bytes,
              "{\"id\":3,\"ok\":false,\"error\":\"unknown command\"}\n");
    const auto empty = vdz_test::debug_request(port, "\n");
    // Both checks are needed: the connection was closed by the server, and no byte came before
    // that.
    EXPECT_TRUE(empty.closed);
    EXPECT_EQ(empty.bytes, "");

    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// A port out of range is reported and the run goes on without a server.
TEST(DebugPort, AnOutOfRangePortIsIgnored) {
    // One value above 65535, one below 0 and one with letters after the digits, which must not
    // pass as port 12.
    for (const char* value : {"70000", "-1", "12ab"}) {
        RunTree t(VDZ_RETURNING_PROGRAM);
        t.tree.write("game.toml", demo_game(t.place_demo()));
        vdz_test::RunningChild child(t.argv({"--headless", "--debug-port", value}),
                                     {"VAVADADIZ_NO_FORWARD=1", std::string(returning_bios::kNeverReturnEnv) + "=1"});
        ASSERT_TRUE(child.wait_for_output(kExecuting)) << child.out() << child.err();
        child.send(SIGTERM);
        const vdz_test::ChildResult r = child.finish();
        EXPECT_NE(r.out.find(std::string("vavadadiz: --debug-port ") + value + " ignored (expected 0..65535)\n"),
                  std::string::npos)
            << r.out;
        // Guards against a refused value falling back to some other port.
        EXPECT_EQ(r.out.find("debug server LISTENING"), std::string::npos) << r.out;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }
}

// A port another listener holds: the bind failure is reported and the run goes on.
TEST(DebugPort, APortInUseLeavesTheRunWithoutAServer) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port field stays 0, so the kernel picks a free one at bind, and getsockname below reads
    // back which. Its length argument has to hold the size of the buffer beforehand.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The socket listens as well as being bound, and stays open until the program has ended, so
    // the port is taken for the whole run.
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int port = ntohs(a.sin_port);
    RunTree t(VDZ_RETURNING_PROGRAM);
    t.tree.write("game.toml", demo_game(t.place_demo()));
    vdz_test::RunningChild child(t.argv({"--headless", "--debug-port", std::to_string(port)}),
                                 {"VAVADADIZ_NO_FORWARD=1", std::string(returning_bios::kNeverReturnEnv) + "=1"});
    // A plain expectation, so that on a failure the test still signals the child and closes its
    // own socket.
    EXPECT_TRUE(child.wait_for_output(kExecuting)) << child.out() << child.err();
    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    ::close(holder);
    EXPECT_NE(r.out.find("vavadadiz: debug server bind(" + std::to_string(port) + ") FAILED\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}
