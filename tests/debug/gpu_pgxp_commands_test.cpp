// The GPU, precise-geometry, span, frame-stamp and widescreen commands over their owners'
// own recording paths.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/timing/frame_timing.h"
#include "debug/timing/host_spans.h"
#include "enhance/ws_diagnostics.h"
#include "gpu/correction_switches.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"

namespace {

using psx::debug::run_request;

using vdz_test::reply;

// First in the file: the engine has not been armed yet in this process.
TEST(PgxpCommands, RingsAndShadows) {
    const auto store = reply(R"({"cmd":"pgxp_store_ring","id":1})");
    EXPECT_EQ(store["ok"], false);
    EXPECT_EQ(store["error"], "pgxp store ring not allocated (engine never armed)");

    const PgxpTriangleRecord* base = nullptr;
    uint32_t capacity = 0;
    // The returned total is also the sequence the next noted triangle gets, so near becomes before
    // and far becomes before + 1 whatever the ring held.
    const uint64_t before = pgxp_tri_ring(&base, &capacity);
    PgxpTriangleDetail far{};
    // The frame number serves as a tag: filtering on 77 keeps other triangles out of the counts
    // below.
    far.frame = 77;
    far.command = 0x34; // shaded textured triangle: vertices at words 1, 4 and 7
    for (int i = 0; i < 3; ++i) far.v[i] = PgxpTriangleVertex{0x01000100u, 0, 0, 900, 900, 0, uint8_t(1 + 3 * i), 1};
    // Only the middle vertex moves to 10, 10 while the others stay at 900, so one vertex inside
    // the box is enough for a match.
    PgxpTriangleDetail near = far;
    near.v[1].x = 10;
    near.v[1].y = 10;
    pgxp_note_triangle_detail(&near);
    pgxp_note_triangle_detail(&far);
    // The box filter needs x0 to take effect; the y bounds alone are ignored and far is counted
    // too.
    auto j = reply(R"({"cmd":"pgxp_tri_ring","id":2,"frame":77,"y0":0,"y1":100})");
    EXPECT_EQ(j["count"], 2) << "without x0 there is no box";
    j = reply(R"({"cmd":"pgxp_tri_ring","id":3,"frame":77,"x0":0,"y0":0,"x1":100,"y1":100})");
    ASSERT_EQ(j["count"], 1) << j;
    EXPECT_EQ(j["tris"][0]["seq"], before);
    EXPECT_EQ(j["tris"][0]["op"], "0x34");
    EXPECT_EQ(j["tris"][0]["v"][2][0], 7);
    EXPECT_EQ(j["tris"][0]["v"][1][2], 10);
    j = reply(R"({"cmd":"pgxp_tri_ring","id":4,"frame":77,"count":1})");
    ASSERT_EQ(j["tris"].size(), 1u);
    EXPECT_EQ(j["tris"][0]["seq"], before + 1) << "the newest is kept first";

    // Index 33 is the last slot of this space, so a count of 4 is cut to the one slot left, and
    // its key is 33 in hexadecimal.
    j = reply(R"({"cmd":"pgxp_shadow","id":5,"space":"gpr","index":33,"count":4})");
    ASSERT_EQ(j["slots"].size(), 1u) << j;
    EXPECT_EQ(j["slots"][0]["key"], "0x00000021");
    EXPECT_EQ(reply(R"({"cmd":"pgxp_shadow","id":6,"space":"gte","index":0,"count":999})")["slots"].size(), 32u);
    // A count of 0 really gives no entries here, while irqctx_ring raises it to 1.
    EXPECT_EQ(reply(R"({"cmd":"pgxp_miss_ring","id":7,"count":0})")["entries"], nlohmann::json::array());
}

TEST(PgxpCommands, SettersInOrderAndTheTextureStateReapplied) {
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(1);
    // Only the geometry is named, so the texture correction set directly above must survive the
    // command.
    reply(R"({"cmd":"pgxp","id":1,"geometry":1})");
    auto g = reply(R"({"cmd":"geom_correction","id":2})");
    EXPECT_EQ(g["geometry_correction"], 1);
    EXPECT_EQ(g["texture_correction"], 1);
    // An explicit texture value wins over the state that would otherwise be kept.
    reply(R"({"cmd":"pgxp","id":3,"geometry":1,"texture":0})");
    g = reply(R"({"cmd":"geom_correction","id":4})");
    EXPECT_EQ(g["texture_correction"], 0);
    EXPECT_EQ(g["pgxp"].size(), 6u + 22u) << g; // six settings, 21 counters and the word block

    // The tolerance may be quoted or bare, and a negative one is stored as given, unlike the
    // negative culling switch below. All three values are exact in binary, so they compare equal
    // even after passing through a float.
    const struct {
        const char* arg;
        double tolerance;
    } tolerances[] = {{"\"0.5\"", 0.5}, {"-1", -1.0}, {"2.25", 2.25}};
    for (const auto& t : tolerances) {
        const auto j = reply(std::string(R"({"cmd":"pgxp","id":5,"tolerance":)") + t.arg + "}");
        EXPECT_DOUBLE_EQ(j["tolerance"].get<double>(), t.tolerance) << t.arg;
    }
    const int culling = pgxp_culling();
    EXPECT_EQ(reply(R"({"cmd":"pgxp","id":6,"culling":-4})")["culling"], culling) << "negative switches are ignored";
    EXPECT_EQ(reply(R"({"cmd":"pgxp","id":7})")["depth_clear_reasons"].size(), 5u);
    // These settings are shared by the whole process, so they are put back to 0 for the tests that
    // follow.
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(0);
    pgxp_set_tolerance(0.0f);
}

TEST(HostTimingCommands, FrameStampsAreFlatSixes) {
    // Clearing first makes frame 1 the first stamp, from which the wall times are measured, so its
    // own time is 0.
    psx::debug::frame_timing_clear();
    for (uint64_t f = 1; f <= 3; ++f) host_frame_stamp(f, 0, 0);
    auto j = reply(R"({"cmd":"frame_wall_ring","id":1})");
    EXPECT_EQ(j["stride"], 6);
    EXPECT_EQ(j["total"], 3);
    // Three stamps of six values lie in one flat array, so stamp k starts at index 6 * k and opens
    // with its frame number.
    ASSERT_EQ(j["f"].size(), 18u) << j;
    EXPECT_EQ(j["f"][0], 1);
    EXPECT_EQ(j["f"][6], 2);
    EXPECT_EQ(j["f"][12], 3);
    EXPECT_EQ(j["f"][1], 0) << "microseconds since the first stamp";
    // An n of 0 is raised to 1, so one stamp of six values comes back.
    j = reply(R"({"cmd":"frame_wall_ring","id":2,"from":2,"n":0})");
    EXPECT_EQ(j["from"], 2);
    EXPECT_EQ(j["f"].size(), 6u);

    psx::debug::host_spans_clear();
    // The arguments are the span's number, its start, its length and one extra value. The reply
    // turns 16 into a name and gives the length at index 3 and the extra value at index 6.
    host_span_record(16, 1000, 75, 9);
    j = reply(R"({"cmd":"host_span_ring","id":3})");
    ASSERT_EQ(j["events"].size(), 1u) << j;
    EXPECT_EQ(j["events"][0][1], "disc_read");
    EXPECT_EQ(j["events"][0][3], 75);
    EXPECT_EQ(j["events"][0][6], 9);
    // Without profiler support the command still answers, with empty arrays in place of missing
    // fields.
    const auto p = reply(R"({"cmd":"host_profile","id":4})");
    EXPECT_EQ(p["supported"], 0);
    EXPECT_EQ(p["top"], nlohmann::json::array());
    EXPECT_EQ(p["modules"], nlohmann::json::array());
}

TEST(WidescreenCommands, RefusedArgumentsChangeNothing) {
    WsDebugInfo before{};
    gpu_ws_get_debug(&before);
    // A number below -1, a text that is no number and a null all end in the same error, and the
    // margin is read before and after to show that none of them reached the setting.
    for (const char* arg : {"-2", "\"x\"", "null"}) {
        const auto j = reply(std::string(R"({"cmd":"ws_margin","id":1,"value":)") + arg + "}");
        EXPECT_EQ(j["error"], "missing value (>=0 to force, -1 to clear)") << arg;
    }
    WsDebugInfo after{};
    gpu_ws_get_debug(&after);
    EXPECT_EQ(after.x_margin, before.x_margin);
    // -1 is the one negative value accepted: it clears the override.
    EXPECT_EQ(reply(R"({"cmd":"ws_margin","id":2,"value":-1})")["override"], -1);
    EXPECT_EQ(reply(R"({"cmd":"ws_hud_mode","id":3})")["error"], "missing tag_rects (0|1)");
    // Any nonzero value is stored as 1, so 5 reads back as 1. The next request switches it off
    // again for later tests.
    EXPECT_EQ(reply(R"({"cmd":"ws_hud_mode","id":4,"tag_rects":5})")["tag_rects"], 1);
    reply(R"({"cmd":"ws_hud_mode","id":5,"tag_rects":0})");
    EXPECT_EQ(reply(R"({"cmd":"ws_aspect_cone_site","id":6})")["error"], "missing address");
    // The address is hexadecimal text without a prefix. Getting the second error shows that it was
    // parsed and that the argument is checked before the configuration.
    EXPECT_EQ(reply(R"({"cmd":"ws_aspect_cone_site","id":7,"address":"80012345"})")["error"],
              "aspect-cone site not configured");
    const auto t = reply(R"({"cmd":"ws_tag_stats","id":8})");
    EXPECT_EQ(t["hud"].size(), 7u);
    EXPECT_EQ(t["world_roles"].size(), 7u);
    const auto g = reply(R"({"cmd":"gpu_state","id":9})");
    EXPECT_EQ(g["ws"]["backdrop"]["x"].size(), 2u);
    EXPECT_EQ(g["h_display"].size(), 2u);
}

} // namespace
