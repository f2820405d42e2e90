// The input commands through the command table as a client's line reaches them, with the
// exported getters called here as pad-sampling code would call them.
#include <gtest/gtest.h>

#include <string>

#include "debug/server/debug_server.h"
#include "debug/rings/frame_history.h"
#include "debug/input/input_overrides.h"
#include "debug/input/input_update.h"
#include "frontend/menus/host_menus.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/route_observer.h"

namespace {

using psx::debug::run_request;

// Each test sends JSON commands that set overrides, record and play input routes or control the
// host pause, then calls the getters to see what a pad would receive. The getters are not passive:
// a read of a port's buttons uses up one frame of a timed press or a running route, so the number
// and order of reads is part of each test. Everything is kept in global state, which the fixture
// resets around each test. Most replies are compared as whole strings, so the order of their
// fields counts as well.
std::string ask(const std::string& line) { return run_request(line.c_str()); }
std::string error_of(int id, const char* text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}\n";
}
std::string ok_of(int id, const std::string& rest = "") {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":true" + rest + "}\n";
}

class InputCommands : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }
    // Overrides, routes, load notices, pause reasons and the frame counter are all global. Running
    // this at both ends keeps a test clear of what ran before and leaves nothing behind for the
    // next.
    static void fresh() {
        psx::debug::input_overrides_reset();
        psx::debug::input_update_reset();
        psx::savestate::route::observer_reset_for_tests();
        psx::frontend::host_pause_reset();
        s_frame_count = 0;
    }
};

TEST_F(InputCommands, SetInputChecksConnectionFirstAndKnowsOnlyTheLowerCaseHostLayer) {
    const char* connected = "connected must be -1 (automatic), 0, or 1";
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":1,"buttons":"FFEF","connected":2})"), error_of(1, connected));
    // This request lacks buttons too, yet the answer is about the connection, which shows the
    // order of the checks.
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":2,"layer":"host","connected":-2})"), error_of(2, connected));
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":3})"), error_of(3, "missing buttons"));
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":4,"buttons":"FFFF","pad_type":3})"),
              error_of(4, "pad_type must be -1 (automatic), 0, 1, or 2"));
    // All 32 bits set means that there is no override. A pad word has only 16 bits, so no real one
    // can equal it.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu) << "refusals change nothing";

    // Only the exact text "host" selects the host layer; a different case or a longer word falls
    // through to the debug override.
    for (const char* layer : {"Host", "hosts"}) {
        fresh();
        EXPECT_EQ(ask(std::string(R"({"cmd":"set_input","id":5,"buttons":"0xFFEF","lx":300,"layer":")") + layer +
                      "\"}"),
                  ok_of(5));
        EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 0) << layer;
        EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu) << layer << " takes the debug path";
        uint32_t axes = 0;
        ASSERT_EQ(debug_server_get_axis_override(&axes), 1);
        // The axes are packed with lx in the lowest byte, then ly, and 0x80 is the centre. An lx
        // of 300 becomes 0xFF.
        EXPECT_EQ(axes, 0x808080FFu) << "lx capped at 255, the others centred";
        EXPECT_EQ(debug_server_get_trigger_override(nullptr, nullptr), 0) << "no lt or rt: triggers off";
    }

    fresh();
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":6,"layer":"host","buttons":"FFBF","ly":10,"rt":999,"lt":-4})"), ok_of(6));
    uint16_t buttons = 0;
    uint32_t axes = 0;
    // The triggers start at 1, a value the request can't produce, so both must be written by the
    // getter.
    uint8_t lt = 1, rt = 1;
    ASSERT_EQ(debug_server_get_host_pad(&buttons, &axes, &lt, &rt), 1);
    EXPECT_EQ(buttons, 0xFFBF);
    // An ly of 10 is 0x0A in the second byte; the sticks that were not given stay at 0x80.
    EXPECT_EQ(axes, 0x80800A80u);
    EXPECT_EQ(lt, 0);
    EXPECT_EQ(rt, 255);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu) << "the host layer leaves the debug override";

    EXPECT_EQ(ask(R"({"cmd":"set_input","id":7,"buttons":"FFFE","port":2,"connected":0})"), ok_of(7));
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFEu);
    // Ports count from 1 in commands but from 0 in this getter, so port 2 is index 1.
    EXPECT_EQ(debug_server_get_pad_connected_override(1), 0);
    // Naming a trigger is what switches the trigger override on; out-of-range values are then held
    // to 0 and 255.
    EXPECT_EQ(ask(R"({"cmd":"set_input","id":8,"buttons":"FFFD","lt":-1,"rt":300})"), ok_of(8));
    int ilt = 0, irt = 0;
    ASSERT_EQ(debug_server_get_trigger_override(&ilt, &irt), 1);
    EXPECT_EQ(ilt, 0);
    EXPECT_EQ(irt, 255);
}

TEST_F(InputCommands, PressHoldsForItsFramesTwoByDefault) {
    EXPECT_EQ(ask(R"({"cmd":"press","id":1,"frames":3})"), error_of(1, "missing buttons"));
    // Buttons may be a JSON number, taken as its plain value, or text, read as hex with or without
    // 0x: 65519 is 0xFFEF.
    EXPECT_EQ(ask(R"({"cmd":"press","id":2,"buttons":65519})"), ok_of(2));
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    // The two reads above used up the two default frames, so the third finds no override.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    EXPECT_EQ(ask(R"({"cmd":"press","id":3,"buttons":"0xFFFB","frames":1,"port":2})"), ok_of(3));
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFBu);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFFFFFFu);
}

TEST_F(InputCommands, RouteAppendStartStopAndStatus) {
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":1})"), error_of(1, "input route is empty"));
    // The buttons are out of range here too, but the frame count is checked first.
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":2,"frames":0,"buttons":65536})"),
              error_of(2, "frames must be positive"));
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":3,"frames":1,"buttons":65536})"),
              error_of(3, "buttons must be a 16-bit pad word"));
    // Leaving the buttons out gives the same message as a value that doesn't fit in 16 bits.
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":4,"frames":1})"), error_of(4, "buttons must be a 16-bit pad word"));
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":5,"frames":2,"buttons":"0xFFEF"})"), ok_of(5, ",\"steps\":1"));
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":6,"frames":3,"buttons":65534})"), ok_of(6, ",\"steps\":2"));
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":7,"port":3})"), error_of(7, "port must be 1 or 2"));
    const char* combine = "after_load must be 0 or 1 and cannot combine with at_frame";
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":8,"after_load":1,"at_frame":5})"), error_of(8, combine));
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":9,"after_load":2})"), error_of(9, combine));

    s_frame_count = 150;
    // Frame 100 has already passed, so the start is moved up to the current frame, 150, and the
    // route plays at once.
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":10,"at_frame":100})"),
              ok_of(10, ",\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":150"));
    // Steps can't be added while the route plays.
    EXPECT_EQ(ask(R"({"cmd":"input_route_append","id":11,"frames":1,"buttons":1})"),
              error_of(11, "input route is active"));
    // Two reads use up the first step and the third is the first frame of the second, 65534 or
    // 0xFFFE. That leaves the index at 1 in the status below.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFEu);
    // Stopping ends playback but keeps both steps and the index, so the route can be started again
    // without appending.
    EXPECT_EQ(ask(R"({"cmd":"input_route_stop","id":12})"), ok_of(12));
    EXPECT_EQ(ask(R"({"cmd":"input_route_status","id":13})"),
              ok_of(13, ",\"active\":false,\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"index\":1,\"remaining\":0"));
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);

    // A later start frame waits for the frame counter.
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":14,"at_frame":200})"),
              ok_of(14, ",\"steps\":2,\"port\":1,\"waiting_for_load\":false,\"start_frame\":200"));
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    s_frame_count = 200;
    // Playback begins with the first step again, not at the index where the stop left it.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);

    // After a load: nothing until a state has been loaded, then from the first step.
    EXPECT_EQ(ask(R"({"cmd":"input_route_start","id":15,"after_load":1})"),
              ok_of(15, ",\"steps\":2,\"port\":1,\"waiting_for_load\":true,\"start_frame\":0"));
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    // This notice is what releases the waiting route; the frame counter isn't involved.
    debug_server_note_savestate_loaded();
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEFu);
    // Unlike a stop, clearing removes the steps and puts the index back to 0.
    EXPECT_EQ(ask(R"({"cmd":"input_route_clear","id":16})"), ok_of(16));
    EXPECT_EQ(ask(R"({"cmd":"input_route_status","id":17})"),
              ok_of(17, ",\"active\":false,\"steps\":0,\"port\":1,\"waiting_for_load\":false,\"index\":0,\"remaining\":0"));
}

TEST_F(InputCommands, ClearingPortOneLeavesAPortTwoRouteRunning) {
    // Three kinds of input are set up: a route that plays on port 2 (65531 is 0xFFFB), a debug
    // override with a stick on port 1, and the host layer.
    ask(R"({"cmd":"input_route_append","id":1,"frames":5,"buttons":65531})");
    ask(R"({"cmd":"input_route_start","id":2,"port":2})");
    ask(R"({"cmd":"set_input","id":3,"buttons":"FFEF","lx":1})");
    ask(R"({"cmd":"set_input","id":4,"layer":"host","buttons":"FFBF"})");
    EXPECT_EQ(ask(R"({"cmd":"clear_input","id":5,"port":1})"), ok_of(5));
    EXPECT_TRUE(psx::debug::input_route().active);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFBu);
    // Clearing port 1 drops its buttons, its sticks and the host layer together.
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFFFFFFu);
    EXPECT_EQ(debug_server_get_axis_override(nullptr), 0);
    EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 0);
    // The route belongs to port 2, so clearing that port ends it although four of its frames
    // remain.
    EXPECT_EQ(ask(R"({"cmd":"clear_input","id":6,"port":2})"), ok_of(6));
    EXPECT_FALSE(psx::debug::input_route().active);
}

TEST_F(InputCommands, PadStatusListsBothPortsAndTheStore) {
    ask(R"({"cmd":"press","id":1,"buttons":65519,"frames":4,"ry":0})");
    const std::string r = ask(R"({"cmd":"pad_status","id":2})");
    EXPECT_EQ(r.rfind("{\"id\":2,\"ok\":true,\"pad\":\"0x", 0), 0u) << r;
    EXPECT_NE(r.find(",\"slot1\":{\"buttons\":\"0xFFFF\",\"connected\":false,\"analog\":false,\"type\":0,"
                     "\"sticks\":[128,128,128,128],"),
              std::string::npos)
        << r;
    // The press still shows all 4 frames, so asking for the status doesn't use one up as the
    // getter does. An override of -1 means none, and ry is the last of the four axes.
    EXPECT_NE(r.find(",\"override\":65519,\"override_frames\":4,\"override_pad_type\":-1,\"override_p2\":-1,"
                     "\"override_p2_frames\":0,\"override_axes\":[128,128,128,0],\"override_axes_valid\":true,"
                     "\"host_layer\":false,\"host_buttons\":\"0xFFFF\",\"host_axes\":[128,128,128,128],\"host_lt\":0,"
                     "\"host_rt\":0}\n"),
              std::string::npos)
        << r;
}

TEST_F(InputCommands, OverlaysAnswerWhatIsShown) {
    // Arguments are checked in three stages: both present, then a known panel name, then whether
    // that panel is open.
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":1,"panel":"rewind"})"), error_of(1, "panel and path required"));
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":2,"panel":"menu","path":"a.png"})"),
              error_of(2, "panel must be save_states or rewind"));
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":3,"panel":"rewind","path":"a.png"})"),
              error_of(3, "overlay is not open"));
    EXPECT_EQ(ask(R"({"cmd":"overlay_image","id":4,"panel":"save_states","path":"a.png"})"),
              error_of(4, "overlay is not open"));
    EXPECT_EQ(ask(R"({"cmd":"rewind_status","id":5})"),
              ok_of(5, ",\"enabled\":false,\"open\":false,\"title_blocked\":false,\"snaps\":0"));
    EXPECT_EQ(ask(R"({"cmd":"overlay_status","id":6})"),
              ok_of(6, ",\"save_menu_open\":false,\"save_slot\":0,\"save_unavailable\":false,\"rewind_open\":false,"
                       "\"rewind_blocked\":false"));
}

TEST_F(InputCommands, HostPauseAndDebugKeys) {
    // Pauses nest: each request adds a reason up to a depth of 8. The ninth is refused and the
    // depth stays as it was.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(ask(R"({"cmd":"host_pause","id":1,"on":1})"), ok_of(1, ",\"depth\":" + std::to_string(i)));
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":1,"on":1})"), "{\"id\":1,\"ok\":false,\"depth\":8}\n");
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":2,"on":0})"), ok_of(2, ",\"depth\":7"));
    // A value other than 0 or 1 changes nothing and just reports the depth.
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":3,"on":2})"), ok_of(3, ",\"depth\":7"));
    // A step: one reason off now, back at the next host frame.
    EXPECT_EQ(ask(R"({"cmd":"host_pause","id":3,"on":0,"frames":1})"), ok_of(3, ",\"depth\":6"));
    // The tick stands for the next host frame and returns the reason that the step took away, from
    // 6 back to 7.
    psx::frontend::host_pause_step_tick();
    EXPECT_EQ(psx_host_pause_depth(), 7);
    EXPECT_EQ(ask(R"({"cmd":"debug_key","id":4,"key":5})"),
              "{\"id\":4,\"ok\":false,\"state\":\"unavailable (debug tools not built)\"}\n");
    EXPECT_EQ(ask(R"({"cmd":"debug_key","id":5,"key":111})"),
              "{\"id\":5,\"ok\":false,\"state\":\"unavailable (debug tools not built)\"}\n");
    // Keys 5 and 111 are answered with a reason why they do nothing; key 50 gets a refusal with an
    // empty state.
    EXPECT_EQ(ask(R"({"cmd":"debug_key","id":6,"key":50})"), "{\"id\":6,\"ok\":false,\"state\":\"\"}\n");
    const std::string menu = ask(R"({"cmd":"menu_host","id":7})");
    EXPECT_EQ(menu.rfind("{\"id\":7,\"ok\":true,\"provider\":", 0), 0u) << menu;
    // The depth of 7 is the one left by the pause requests above, so the menu reports the same
    // counter.
    EXPECT_NE(menu.find("\"pause_depth\":7,"), std::string::npos) << menu;
}

} // namespace
