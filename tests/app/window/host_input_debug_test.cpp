// Host input driven by a debug client: the demo in its window on this suite's X server,
// started with --debug-port; host pauses held and released while the demo's frame word is
// watched, F7 pushed into the event queue to open and close the save-state menu, whose
// picture the client writes as a PNG. Every wait is a bounded poll of the program's output
// or of a reply.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "product_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Reads the one word of a mem_words reply. The pattern wants exactly one word of eight uppercase
// hex digits, so an error reply or a longer list gives 0xFFFFFFFF.
uint32_t frame_word(const std::string& reply) {
    std::smatch m;
    // Static, so the pattern is compiled once although the polls below call this many times.
    static const std::regex word("\"words\":\\[\"0x([0-9A-F]{8})\"\\]");
    return std::regex_search(reply, m, word) ? static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) : 0xFFFFFFFFu;
}

TEST(HostInputDebug, PausesKeysAndTheSaveMenuThroughTheClient) {
    demo_product::ProductTree t;
    const int port = vdz_test::free_loopback_port();
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}, {"--debug-port", std::to_string(port)}));
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n", 2400, 100)) << child.out() << child.err();
    // One request per line. The reply keeps its own newline, which is why the expected strings
    // below end in one.
    const auto ask = [port](const std::string& line) { return vdz_test::debug_request(port, line + "\n").bytes; };
    const std::string frame_req = R"({"cmd":"mem_words","id":9,"addr":"0x801F0004","count":1})";
    // The request holds the address as text, so this ties it to the layout header: if the status
    // block moves, the build stops instead of the test watching some other word.
    static_assert(DEMO_STATUS_ADDR + 4 * DEMO_W_FRAME == 0x801F0004u);

    // Pauses are counted, not switched: each "on" adds one level and the reply gives the new
    // depth.
    for (int depth = 1; depth <= 8; ++depth)
        ASSERT_EQ(ask(R"({"cmd":"host_pause","id":1,"on":1})"),
                  "{\"id\":1,\"ok\":true,\"depth\":" + std::to_string(depth) + "}\n");
    // The ninth pause is refused and leaves the depth at 8, so exactly eight releases bring it
    // back to 0.
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":2,"on":1})"), "{\"id\":2,\"ok\":false,\"depth\":8}\n");
    // Read only after the pause holds, since it is the baseline for each later comparison.
    const uint32_t held = frame_word(ask(frame_req));
    ASSERT_NE(held, 0xFFFFFFFFu);
    child.wait_for_output("\x01", 10, 30); // time for frames, were the demo running
    EXPECT_EQ(frame_word(ask(frame_req)), held) << "the demo stands still while paused";
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":3,"on":0})"), "{\"id\":3,\"ok\":true,\"depth\":7}\n");
    // One release of eight must not restart the demo; a plain on/off flag would fail here.
    EXPECT_EQ(frame_word(ask(frame_req)), held) << "still paused at depth 7";
    for (int depth = 6; depth >= 0; --depth)
        EXPECT_EQ(ask(R"({"cmd":"host_pause","id":4,"on":0})"),
                  "{\"id\":4,\"ok\":true,\"depth\":" + std::to_string(depth) + "}\n");
    bool moved = false;
    // The assignment inside the condition ends the poll at the first reading above the baseline.
    for (int i = 0; i < 300 && !(moved = frame_word(ask(frame_req)) > held); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(moved) << "the demo runs again once every pause is gone";

    const auto menu_open = [&] {
        return ask(R"({"cmd":"overlay_status","id":5})").find("\"save_menu_open\":true") != std::string::npos;
    };
    // F7 toggles, so the menu has to start closed for the next press to mean "open".
    EXPECT_FALSE(menu_open());
    ASSERT_EQ(ask(R"({"cmd":"host_key","id":6,"name":"F7"})"), "{\"id\":6,\"ok\":true}\n");
    bool open = false;
    // The key's reply comes before its effect is certain, so the menu's state is polled.
    for (int i = 0; i < 300 && !(open = menu_open()); ++i) child.wait_for_output("\x01", 1, 20);
    ASSERT_TRUE(open) << "F7 opens the save-state menu" << child.out() << child.err();
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":7,"panel":"save_states","path":"shots/menu.png"})"),
              "{\"id\":7,\"ok\":true,\"width\":640,\"height\":480}\n");
    // The PNG signature, then IHDR: big-endian width and height, 8-bit RGB.
    const std::vector<uint8_t> png = vdz_test::read_bytes(t.tree / "shots/menu.png");
    // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data, 4
    // checksum. The fixed offsets below stay inside that.
    ASSERT_GE(png.size(), 33u);
    // Bytes are widened before shifting, as a high byte of 128 or more would not fit a signed int.
    // 640 is stored as 00 00 02 80: 2 * 256 + 128.
    const auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    // Starts at byte 1 because the signature's first byte, 0x89, is not text.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 480u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
    // The same request with a path that climbs out of the folder is refused.
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":8,"panel":"save_states","path":"../menu.png"})"),
              "{\"id\":8,\"ok\":false,\"error\":\"path outside the debug output folder\"}\n");
    EXPECT_EQ(ask(R"({"cmd":"host_key","id":10,"name":"F7"})"), "{\"id\":10,\"ok\":true}\n");
    bool closed = false;
    for (int i = 0; i < 300 && !(closed = !menu_open()); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(closed) << "a second F7 closes it";

    EXPECT_EQ(ask(R"({"cmd":"host_key","id":11,"name":"NoSuchKeyName"})"), "{\"id\":11,\"ok\":false}\n");
    EXPECT_EQ(ask(R"({"cmd":"host_button","id":12,"name":"nosuchbutton"})"), "{\"id\":12,\"ok\":false}\n");
    EXPECT_EQ(ask(R"({"cmd":"host_mouse","id":13,"x":100,"y":50})"), "{\"id\":13,\"ok\":true}\n");
    // Both keys fail, but differently: 5 is answered with a reason, 50 with an empty state.
    EXPECT_EQ(ask(R"({"cmd":"debug_key","id":14,"key":5})"),
              "{\"id\":14,\"ok\":false,\"state\":\"unavailable (debug tools not built)\"}\n");
    EXPECT_EQ(ask(R"({"cmd":"debug_key","id":15,"key":50})"), "{\"id\":15,\"ok\":false,\"state\":\"\"}\n");

    // The pad overrides a client sets are kept for plugins that sample them; the program
    // reports them back.
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":16,"buttons":"FFEF","connected":2})"),
              "{\"id\":16,\"ok\":false,\"error\":\"connected must be -1 (automatic), 0, or 1\"}\n");
    // 65519 is 0xFFEF, all bits set but bit 4. With no frame count given, the status below reports
    // the override with 2 frames.
    EXPECT_EQ(ask(R"({"cmd":"press","id":17,"buttons":65519})"), "{\"id\":17,\"ok\":true}\n");
    const std::string pad = ask(R"({"cmd":"pad_status","id":18})");
    EXPECT_NE(pad.find("\"override\":65519,\"override_frames\":2,"), std::string::npos) << pad;
    EXPECT_NE(pad.find("\"slot0\":{\"buttons\":\"0x"), std::string::npos) << pad;
    EXPECT_EQ(ask(R"({"cmd":"rewind_status","id":19})"),
              "{\"id\":19,\"ok\":true,\"enabled\":false,\"open\":false,\"title_blocked\":false,\"snaps\":0}\n");

    // Exit status 0 shows that the program handles the signal and ends by itself.
    child.send(SIGTERM);
    const vdz_test::ChildResult r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

} // namespace
