// Damaged save states through the real program on the player's path (headless, the demo
// running from its compiled code, the debug server on a loopback port): a good save of
// slot 1 is taken apart with the test's own container reader, broken in one field that
// steers control, written as slot 3's file, and loaded. Each load is refused before it is
// applied or taken back within its first frame: the program says the load failed, the
// demo draws on (its own frame counter in RAM advances), and the run ends with status 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "player_tree.h"
#include "savestate/container_bytes.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;
namespace ct = vdz_test::container;

constexpr uint32_t kCpuSection = 1, kRamSection = 2, kTimingSection = 31;

struct Damage {
    const char* name;
    uint32_t section;
    std::function<void(ct::Bytes&)> apply;
    bool applied = false; // passes every check, so it is taken back after it ran
};

void word(ct::Bytes& b, size_t at, uint32_t v) { ct::put32(b.data() + at, v); }

ct::Bytes damaged(const ct::Bytes& good, const Damage& d) {
    ct::Container c = ct::parse(good);
    ct::Section* s = c.find(d.section);
    if (!s) throw std::runtime_error("section missing");
    ct::Bytes p = ct::payload(*s);
    d.apply(p);
    *s = s->encoding ? ct::deflated(d.section, p) : ct::raw(d.section, p);
    return ct::build(c);
}

const std::vector<Damage>& damages() {
    static const std::vector<Damage> kDamages = {
        // The branch-delay slot of the interrupt timing record, one word each.
        {"slot_pc", kTimingSection, [](ct::Bytes& p) { word(p, 40, 0x9E3779B8u); }},
        {"slot_branch_target", kTimingSection, [](ct::Bytes& p) { word(p, 44, 0x1F801000u); }},
        {"slot_cause_bits", kTimingSection, [](ct::Bytes& p) { word(p, 48, 0x0000BEEFu); }},
        // The CPU's PC (wire offset 128): nowhere, and in I/O space.
        {"pc_nowhere", kCpuSection, [](ct::Bytes& p) { word(p, 128, 0xDEADBEE0u); }},
        {"pc_in_io_space", kCpuSection, [](ct::Bytes& p) { word(p, 128, 0x1F801000u); }},
        // Main RAM replaced by random bytes: every check passes, the code is gone.
        {"random_ram", kRamSection,
         [](ct::Bytes& p) {
             std::mt19937 rng(220);
             for (size_t i = 0; i + 4 <= p.size(); i += 4) word(p, i, rng());
         },
         true},
    };
    return kDamages;
}

// Bounded reads until text shows on standard output after byte `from`.
bool wait_after(vdz_test::RunningChild& c, size_t from, const std::string& text) {
    for (int i = 0; i < 3000 && c.out().find(text, from) == std::string::npos; ++i) c.wait_for_output("\x01", 1, 20);
    return c.out().find(text, from) != std::string::npos;
}

uint32_t demo_frame(int port) {
    const std::string reply =
        vdz_test::debug_request(port, "{\"cmd\":\"read_ram\",\"id\":9,\"addr\":\"0x801F0004\",\"len\":4}\n").bytes;
    std::smatch m;
    if (!std::regex_search(reply, m, std::regex("\"hex\":\"([0-9a-fA-F]{8})\""))) return 0;
    const std::string h = m[1].str();
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint32_t(std::stoul(h.substr(size_t(i) * 2, 2), nullptr, 16));
    return v;
}

TEST(DamagedStateRun, EveryBrokenStateIsRefusedOrTakenBackAndTheDemoDrawsOn) {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    const auto ask = [port](const std::string& line) { return vdz_test::debug_request(port, line + "\n").bytes; };

    ASSERT_NE(ask(R"({"cmd":"savestate","id":1,"op":"save","slot":0})").find("\"ok\":true"), std::string::npos);
    const std::regex saved_re("savestate: SAVED slot 0 @ pc=0x[0-9A-F]{8} -> (\\S+slot00\\.pst)\n");
    ASSERT_TRUE(child.wait_for_output("savestate: SAVED slot 0 ")) << child.out();
    std::smatch m;
    const std::string out = child.out();
    ASSERT_TRUE(std::regex_search(out, m, saved_re)) << out;
    const fs::path good_path = m[1].str();
    const ct::Bytes good = vdz_test::read_bytes(good_path);
    fs::path slot2 = good_path;
    slot2.replace_filename(std::regex_replace(good_path.filename().string(), std::regex("slot00"), "slot02"));

    int id = 10;
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        vdz_test::write_bytes(slot2, damaged(good, d));
        const size_t out_before = child.out().size();
        const std::string reply = ask("{\"cmd\":\"savestate\",\"id\":" + std::to_string(++id) +
                                      ",\"op\":\"load\",\"slot\":2}");
        ASSERT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        ASSERT_TRUE(wait_after(child, out_before, "savestate: LOAD FAILED slot 2")) << child.out() << child.err();
        const std::string said = child.out().substr(out_before);
        if (d.applied)
            EXPECT_NE(said.find("stopped the guest in its first frame"), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("savestate: LOADED slot 2"), std::string::npos)
                << "a state that breaks a check is refused before anything is applied\n"
                << said;
        // The demo's own frame counter runs on after the failed load.
        const uint32_t at = demo_frame(port);
        uint32_t later = at;
        for (int tries = 0; tries < 20000 && later <= at + 2; ++tries) later = demo_frame(port);
        EXPECT_GT(later, at + 2) << "the demo stopped drawing after the load\n" << child.err();
        const std::string status = ask(R"({"cmd":"savestate_status","id":2})");
        EXPECT_NE(status.find("\"last_ok\":0"), std::string::npos) << status;
    }
    EXPECT_EQ(child.err().find("FAIL-FAST"), std::string::npos) << child.err();
    EXPECT_EQ(child.out().find("nothing left to run"), std::string::npos) << child.out();

    // The good state still loads.
    ASSERT_NE(ask(R"({"cmd":"savestate","id":3,"op":"load","slot":0})").find("\"ok\":true"), std::string::npos);
    EXPECT_TRUE(wait_after(child, 0, "savestate: LOADED slot 0 -> resuming pc=0x")) << child.out();
    child.send(SIGINT);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
