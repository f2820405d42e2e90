// A save state taken and loaded through the debug server while the demo runs with its
// compiled code switched off (every instruction interpreted, the game's calls nested in the
// interpreter's own dispatches). The save must find a resume point, the slot file must load
// back, and the demo's own frame counter in RAM must go on counting after the load.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "player_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"

namespace {

// The demo's frame counter (a little-endian word it bumps every frame).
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

// Bounded reads until text shows on standard output after byte `from`.
bool shows_after(vdz_test::RunningChild& c, size_t from, const std::string& text) {
    for (int i = 0; i < 3000 && c.out().find(text, from) == std::string::npos; ++i) c.wait_for_output("\x01", 1, 20);
    return c.out().find(text, from) != std::string::npos;
}

TEST(InterpretedSaveRun, SlotSavesAndLoadsWithCompiledCodeOffAndTheDemoRunsOn) {
    PlayerTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(
        {"env", "-C", t.tree.root().string(), t.program.string(), "--headless", "--debug-port", std::to_string(port)},
        {"VAVADADIZ_NO_FORWARD=1", "PSX_OVERLAY_NATIVE_OFF=1"});
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n")) << child.out() << child.err();
    const auto ask = [port](const std::string& line) { return vdz_test::debug_request(port, line + "\n").bytes; };

    ASSERT_NE(ask(R"({"cmd":"savestate","id":1,"op":"save","slot":1})").find("\"ok\":true"), std::string::npos);
    ASSERT_TRUE(shows_after(child, 0, "savestate: SAVED slot 1 @ pc=0x")) << child.out();
    EXPECT_EQ(child.out().find("no safe resume PC"), std::string::npos) << child.out();

    const size_t before_load = child.out().size();
    ASSERT_NE(ask(R"({"cmd":"savestate","id":2,"op":"load","slot":1})").find("\"ok\":true"), std::string::npos);
    ASSERT_TRUE(shows_after(child, before_load, "savestate: LOADED slot 1 -> resuming pc=0x")) << child.out();

    // The demo draws on from the loaded state: its counter moves past the value first read.
    const uint32_t first = demo_frame(port);
    bool moved = false;
    for (int i = 0; i < 500 && !moved; ++i) {
        child.wait_for_output("\x01", 1, 20);
        moved = demo_frame(port) != first;
    }
    EXPECT_TRUE(moved) << "frame counter stayed at " << first << "\n" << child.out();
    EXPECT_EQ(child.err().find("FAIL-FAST"), std::string::npos) << child.err();

    child.send(SIGINT);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

} // namespace
