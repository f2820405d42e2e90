// States the program saved inside the demo's compiled code, loaded before that code is
// registered: a start with PSX_LOAD_SLOT (what the launcher's START FROM hands over) for each
// slot of a saved set, and a load asked of the debug server as the run begins. Each resumes at
// the saved PC and plays on until PSX_EXIT_AFTER_MS ends it with status 0.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "player_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

// The demo's text, which its compiled code covers (the text image guard's range).
constexpr uint32_t kTextLo = 0x80010000u, kTextHi = 0x80013000u;

struct SavedSet {
    std::vector<uint32_t> pcs; // by slot
};

// Slots 0..n-1 saved through the debug server while the demo plays.
SavedSet save_slots(const PlayerTree& t, int n) {
    SavedSet set;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless",
                                  "--debug-port", std::to_string(port)},
                                 {"VAVADADIZ_NO_FORWARD=1"});
    EXPECT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.err();
    for (int slot = 0; slot < n; ++slot) {
        const std::string ask =
            "{\"id\":" + std::to_string(slot + 1) + ",\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":" +
            std::to_string(slot) + "}\n";
        EXPECT_NE(vdz_test::debug_request(port, ask).bytes.find("\"ok\":true"), std::string::npos);
        const std::string saved = "savestate: SAVED slot " + std::to_string(slot) + " @ pc=0x";
        EXPECT_TRUE(child.wait_for_output(saved)) << child.out();
        std::smatch m;
        const std::string out = child.out();
        const std::regex re(saved + "([0-9A-F]{8}) -> ");
        set.pcs.push_back(std::regex_search(out, m, re) ? uint32_t(std::stoul(m[1].str(), nullptr, 16)) : 0);
    }
    child.send(SIGINT);
    EXPECT_EQ(child.finish().exit_status, 0);
    return set;
}

// After the load, the frame reports go on and count up; the run ends on its timer.
void expect_resumed_and_played(const vdz_test::ChildResult& r, int slot, uint32_t pc) {
    char loaded[96];
    std::snprintf(loaded, sizeof loaded, "savestate: LOADED slot %d -> resuming pc=0x%08X ", slot, pc);
    const size_t at = r.out.find(loaded);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("FAIL-FAST"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("LOAD FAILED"), std::string::npos) << r.out;
    std::vector<unsigned long long> frames;
    const std::regex report("vavadadiz: frames=([0-9]+) ");
    const std::string after = r.out.substr(at);
    for (std::sregex_iterator it(after.begin(), after.end(), report), end; it != end; ++it)
        frames.push_back(std::stoull((*it)[1].str()));
    ASSERT_GE(frames.size(), 2u) << after;
    EXPECT_GT(frames.back(), frames.front()) << after;
    EXPECT_NE(r.out.find("vavadadiz: PSX_EXIT_AFTER_MS reached, exiting\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

const std::vector<std::string> kTimedRun = {"VAVADADIZ_NO_FORWARD=1", "PSX_EXIT_AFTER_MS=2500",
                                            "PSX_FRAME_REPORT_MS=100"};

TEST(StartFromResumeRun, EverySlotOfASavedSetStartsWithPsxLoadSlotAndPlaysOn) {
    PlayerTree t;
    const SavedSet set = save_slots(t, 3);
    ASSERT_EQ(set.pcs.size(), 3u);
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const uint32_t pc = set.pcs[size_t(slot)];
        EXPECT_TRUE(pc >= kTextLo && pc < kTextHi) << std::hex << pc << ": saved inside the demo's compiled code";
        std::vector<std::string> env = kTimedRun;
        env.push_back("PSX_LOAD_SLOT=" + std::to_string(slot));
        const vdz_test::ChildResult r =
            vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
        EXPECT_NE(r.out.find("vavadadiz: PSX_LOAD_SLOT=" + std::to_string(slot) + " staged\n"), std::string::npos)
            << r.out;
        expect_resumed_and_played(r, slot, pc);
    }
}

// The load is asked for as soon as the server listens, before the demo's compiled code is
// registered (the demo's own start never prints: the state resumes past it).
TEST(StartFromResumeRun, ALoadAskedOfTheDebugServerAsTheRunBeginsPlaysOn) {
    PlayerTree t;
    const SavedSet set = save_slots(t, 1);
    ASSERT_EQ(set.pcs.size(), 1u);
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        kTimedRun);
    const std::string ask = "{\"id\":1,\"cmd\":\"savestate\",\"op\":\"load\",\"slot\":0}\n";
    vdz_test::DebugReply reply;
    for (int i = 0; i < 600 && !(reply = vdz_test::debug_request(port, ask)).connected; ++i)
        child.wait_for_output("\x01", 1, 10);
    EXPECT_NE(reply.bytes.find("\"ok\":true"), std::string::npos) << reply.bytes;
    const vdz_test::ChildResult r = child.finish();
    expect_resumed_and_played(r, 0, set.pcs[0]);
    std::printf("[ measured ] the load came %s the demo's own start\n",
                r.err.find("tty: demo: start\n") == std::string::npos ? "before" : "after");
}

// Without any compiled code beside the program nothing is ever registered: the saved PC in
// the demo's text runs interpreted from the start.
TEST(StartFromResumeRun, WithoutCompiledCodeTheSavedPcRunsInterpreted) {
    PlayerTree t;
    const SavedSet set = save_slots(t, 1);
    ASSERT_EQ(set.pcs.size(), 1u);
    fs::remove_all(t.tree / "cache");
    std::vector<std::string> env = kTimedRun;
    env.push_back("PSX_LOAD_SLOT=0");
    const vdz_test::ChildResult r =
        vdz_test::run_child({"env", "-C", t.tree.root().string(), t.program.string(), "--headless"}, env);
    expect_resumed_and_played(r, 0, set.pcs[0]);
}

} // namespace
