// The native 4:3 hold and gameplay detection, driven through the console's registers, the
// GTE and guest memory on a reset machine with a 320-pixel display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devices/mdec/mdec_internal.h"
#include "enhance/cull_evaluations.h"
#include "enhance/native_hold.h"
#include "enhance/widescreen.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_snapshot.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/env_switches.h"
#include "machine/gte/gte.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "ws_fixture.h"

namespace {

constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;
constexpr uint32_t kWord = 0x80010000u; // the title's gameplay-state word
constexpr uint32_t kStart = 10000;

class NativeHold : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        saved_frame_ = s_frame_count;
        s_frame_count = kStart;
        WsMachine::SetUp();
        gpu_ws_set_full_2d(0);
        gpu_ws_reset_scene_stamps();
    }
    void TearDown() override {
        unsetenv("PSX_WS_FORCE_2D");
        psx::env::reset_all();
        WsMachine::TearDown();
        s_frame_count = saved_frame_;
    }
    static void gp1(uint32_t w) { psx_write_word(kGp1, w); }
    static void next_frame() { ++s_frame_count; }
    static void gate(std::vector<uint32_t> values) {
        gpu_ws_set_gameplay_state_gate(kWord, values.data(), static_cast<int>(values.size()));
    }
    static void colour_decode_now() { psx::mdec::g_mdec.last_color_decode_cycle = psx_cycle_count; }
    // One flat triangle from x -100 to 500: beyond both edges by more than 24 pixels.
    static void edge_triangle() {
        psx_write_word(kGp0, 0x20FFFFFFu);
        psx_write_word(kGp0, 0x00000000u | (static_cast<uint32_t>(-100) & 0x7FF));
        psx_write_word(kGp0, 0x00000000u | 500u);
        psx_write_word(kGp0, 0x00640000u | 200u);
    }
    static void edge_frame() {
        for (int i = 0; i < 4; ++i) edge_triangle();
    }
    uint64_t saved_frame_ = 0;
};

int g_scene_answer = 0;
int scene_answer() { return g_scene_answer; }

// Mode 0 is never held, whatever else would hold it.
TEST_F(NativeHold, ModeOffIsNeverHeld) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_OFF);
    g_scene_answer = 1;
    gpu_ws_set_native_scene_predicate(scene_answer);
    gate({1});
    psx_write_word(kWord, 2);
    gp1(0x08000011u); // 24-bit
    colour_decode_now();
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(ws_native_wide_active(), 0);
    gpu_ws_set_native_scene_predicate(nullptr);
}

// A gate decides gameplay by the guest word alone; the picture is then held even with
// full_2d, and widened again once the word is one of the gate's values.
TEST_F(NativeHold, GameplayGateDecidesAndHoldsEvenAFull2dGame) {
    gpu_ws_set_full_2d(1);
    gate({3, 7});
    const struct {
        int mode;
        uint32_t word;
        int game, held;
    } cases[] = {
        {GPU_WS_MODE_PROJECTION, 5, 0, 1},
        {GPU_WS_MODE_PROJECTION, 7, 1, 0},
        {GPU_WS_MODE_NATIVE_WIDE, 0, 0, 1},
        {GPU_WS_MODE_NATIVE_WIDE, 3, 1, 0},
    };
    for (const auto& c : cases) {
        gpu_ws_configure(16, 9, 0, 0, c.mode);
        psx_write_word(kWord, c.word);
        EXPECT_EQ(ws_game_mode(), c.game) << "mode " << c.mode << " word " << c.word;
        EXPECT_EQ(gpu_ws_present_native_43(), c.held) << "mode " << c.mode << " word " << c.word;
        EXPECT_EQ(ws_native_wide_active(), c.mode == GPU_WS_MODE_NATIVE_WIDE && !c.held);
    }
}

// Twenty values given: the first sixteen are kept.
TEST_F(NativeHold, GateKeepsSixteenValues) {
    std::vector<uint32_t> values;
    for (uint32_t v = 100; v < 120; ++v) values.push_back(v);
    gate(values);
    const struct {
        uint32_t word;
        int game;
    } cases[] = {{100, 1}, {115, 1}, {116, 0}, {119, 0}};
    for (const auto& c : cases) {
        psx_write_word(kWord, c.word);
        EXPECT_EQ(ws_game_mode(), c.game) << c.word;
    }
    gpu_ws_set_gameplay_state_gate(kWord, nullptr, 4);
    EXPECT_EQ(ws_game_mode(), 0) << "no values: no gate, and no other evidence";
}

// The gate's word is a guest load: a scratchpad address outside RAM reads the scratchpad.
TEST_F(NativeHold, GateOutsideRamReadsThroughTheBus) {
    const uint32_t scratch = 0x1F800010u;
    psx_write_word(scratch, 0x1234u);
    const uint32_t v = 0x1234u;
    gpu_ws_set_gameplay_state_gate(scratch, &v, 1);
    EXPECT_EQ(ws_game_mode(), 1);
    psx_write_word(scratch, 0x1235u);
    EXPECT_EQ(ws_game_mode(), 0);
}

// PSX_WS_FORCE_2D=1 counts as gameplay without 3D evidence, but 24-bit pictures and
// movies still hold; the display is looked at once per frame.
TEST_F(NativeHold, Force2dStillHoldsPicturesAndMovies) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "no evidence of gameplay";
    setenv("PSX_WS_FORCE_2D", "1", 1);
    psx::env::reset_all();
    next_frame();
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    gp1(0x08000011u); // 24-bit inside the frame
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "the frame's display check stands";
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gp1(0x08000001u);
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    colour_decode_now();
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "a movie plays";
    psx_cycle_count += 40ull * 564480ull; // 40 frames of cycles later
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    setenv("PSX_WS_FORCE_2D", "0", 1);
    psx::env::reset_all();
    EXPECT_EQ(ws_game_mode(), 0);
}

// stamp48 moves at the 48th projection of a frame, the run stamp when the frame before
// had 48 too; 512 likewise. 47 leave them as they were.
TEST_F(NativeHold, ProjectionCountsMoveTheirStamps) {
    const uint32_t before = psx::ws::projection_stamps().stamp48;
    const struct {
        int per_frame;
        bool s48, r48, s512;
    } cases[] = {{47, false, false, false}, {48, true, true, false}, {512, true, true, true}};
    for (const auto& c : cases) {
        gpu_ws_reset_scene_stamps();
        const uint32_t past = static_cast<uint32_t>(s_frame_count) - 1000;
        for (int f = 0; f < 2; ++f) {
            next_frame();
            for (int i = 0; i < c.per_frame; ++i) psx_ws_note_gte_project(1);
        }
        const uint32_t now = static_cast<uint32_t>(s_frame_count);
        const auto st = psx::ws::projection_stamps();
        EXPECT_EQ(st.count, static_cast<uint32_t>(c.per_frame));
        EXPECT_EQ(st.previous_count, static_cast<uint32_t>(c.per_frame));
        EXPECT_EQ(st.stamp48, c.s48 ? now : past) << c.per_frame;
        EXPECT_EQ(st.run48, c.r48 ? now : past) << c.per_frame;
        EXPECT_EQ(st.stamp512, c.s512 ? now : past) << c.per_frame;
        EXPECT_EQ(st.run512, c.s512 ? now : past) << c.per_frame;
    }
    EXPECT_NE(before, static_cast<uint32_t>(s_frame_count));
}

// The GTE reports its projections once widescreen is configured: 16 RTPT are 48 vertices.
TEST_F(NativeHold, GteProjectionsReachTheCounters) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gpu_ws_set_gte_game_mode(1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0);
    CPUState s{};
    for (int i = 0; i < 15; ++i) gte_execute(&s, 0x30);
    gte_execute(&s, 0x01);
    gte_execute(&s, 0x01);
    EXPECT_EQ(psx::ws::projection_stamps().count, 47u);
    EXPECT_NE(psx::ws::projection_stamps().stamp48, static_cast<uint32_t>(s_frame_count));
    gte_execute(&s, 0x01);
    EXPECT_EQ(psx::ws::projection_stamps().stamp48, static_cast<uint32_t>(s_frame_count));
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    // gte_game_mode counts 45 frames after the last projections.
    s_frame_count += 45;
    EXPECT_EQ(ws_game_mode(), 1);
    next_frame();
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
}

// Without a flag, gameplay needs 3D evidence: polygons drawn far beyond both screen edges
// in two frames running make a 3D scene; seven frames without them hold it again.
TEST_F(NativeHold, EdgePolygonsMakeA3dScene) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gate({1});
    psx_write_word(kWord, 1);
    gp1(0x03000000u); // display on
    psx_write_word(kGp0, 0xE3000000u);
    psx_write_word(kGp0, 0xE4000000u | (239u << 10) | 319u);
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "gameplay, but nothing of 3D seen";
    edge_frame();
    next_frame();
    edge_frame();
    EXPECT_EQ(psx::gpu::exec_detectors().offscreen_pair_frame, static_cast<uint32_t>(s_frame_count));
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    s_frame_count += 6;
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "the edge run is 6 frames old";
    s_frame_count += 7;
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the scene was last confirmed 7 frames ago";
}

// The decision made when a retained scene begins stands while the predicate says the
// scene goes on at the same display start; another start decides afresh.
TEST_F(NativeHold, RetainedSceneKeepsItsFirstDecision) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    gpu_ws_set_full_2d(1);
    gate({1});
    psx_write_word(kWord, 0);
    psx_mod_set_retained_scene_predicate(scene_answer);
    g_scene_answer = 1;
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "the scene begins outside gameplay";
    psx_write_word(kWord, 1);
    g_scene_answer = 2;
    next_frame();
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "kept";
    g_scene_answer = 1;
    EXPECT_EQ(gpu_ws_present_native_43(), 1) << "a new start with a valid decision returns it";
    g_scene_answer = 2;
    gp1(0x05000000u | 320u); // display start moves
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "another picture: decided again";
    g_scene_answer = 0;
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    psx_mod_set_retained_scene_predicate(nullptr);
}

// While held the margin is 0 and the widened tests give the console's results; in mode 1 at
// 16:9 on 320 pixels the margin is 53 as soon as the hold lifts.
TEST_F(NativeHold, HeldMarginIsZeroAndLiftsTo53) {
    gate({9});
    psx_write_word(kWord, 0);
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_screen_x_bound(160), 160);
    EXPECT_EQ(psx_ws_cull_slti(372, 320), 0);
    psx_write_word(kWord, 9);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(psx_ws_x_margin(), ws_test::kMargin);
    EXPECT_EQ(psx_ws_screen_x_bound(160), 213);
    EXPECT_EQ(psx_ws_cull_slti(372, 320), 1);
}

// A GPU reset and a state load put the stamps 1000 frames back.
TEST_F(NativeHold, GpuResetAndStateLoadForgetTheStamps) {
    std::vector<uint8_t> state(gpu_snapshot_bytes());
    gpu_snapshot_write(state.data());
    const struct {
        const char* what;
        void (*act)(const std::vector<uint8_t>&);
    } cases[] = {
        {"GP1(00)", [](const std::vector<uint8_t>&) { psx_write_word(kGp1, 0); }},
        {"state load",
         [](const std::vector<uint8_t>& st) {
             ASSERT_EQ(gpu_snapshot_read(st.data(), static_cast<uint32_t>(st.size())), 1);
         }},
    };
    for (const auto& c : cases) {
        next_frame();
        for (int i = 0; i < 512; ++i) psx_ws_note_gte_project(1);
        ASSERT_EQ(psx::ws::projection_stamps().stamp512, static_cast<uint32_t>(s_frame_count));
        c.act(state);
        const uint32_t past = static_cast<uint32_t>(s_frame_count) - 1000;
        const auto st = psx::ws::projection_stamps();
        EXPECT_EQ(st.stamp48, past) << c.what;
        EXPECT_EQ(st.stamp512, past) << c.what;
        EXPECT_EQ(st.count, 0u) << c.what;
        EXPECT_EQ(psx::gpu::exec_detectors().offscreen_pair_frame, past) << c.what;
    }
}

} // namespace
