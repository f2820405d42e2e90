// Mod controller sources and pad transforms: their checks of what a mod hands back, the
// frame-by-frame resolution into the pad record, and the serial port's view of it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "devices/sio/sio.h"
#include "frontend/host_hooks.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/mods/mod_controller_presentation.h"
#include "frontend/input/mods/mod_controller_sources.h"
#include "frontend/input/pads/pad_ext.h"
#include "frontend/input/pads/pad_input.h"
#include "machine/cpu/cpu_state.h"
#include "startup/session_values.h"
#include "mod_release_steps.h"
#include "support/test_bios_backend.h"

namespace {

using namespace psx::frontend;

// The state source_from_global hands back. Tests rewrite it between frames, so one installed
// callback can play both good and broken mods.
DOZIzeControllerState g_state{};
int g_source_calls = 0;
// Copies g_state whole, struct_size included, so a wrong size or an out-of-range field reaches the
// checks unchanged. The counter shows how often the host really called the mod.
int source_from_global(DOZIzeControllerState* s) {
    ++g_source_calls;
    *s = g_state;
    return 1;
}

DOZIzePadOutput g_output{};
// Keeps the frame last passed to the transform, so a test can compare the resolved pad with what
// the transform was given.
DOZIzePadFrame g_seen_frame{};
int transform_from_global(const DOZIzePadFrame* f, DOZIzePadOutput* out) {
    g_seen_frame = *f;
    *out = g_output;
    return 1;
}
// Returns 0 and leaves the output untouched. The registration test needs a non-null callback but
// resolves no frame.
int transform_declines(const DOZIzePadFrame*, DOZIzePadOutput*) { return 0; }

// Sources, transforms and player devices live in process-wide state, so the fixture clears them on
// both sides of a test. Otherwise a callback installed by one test would still answer in the next.
class ModPad : public ::testing::Test {
  protected:
    CPUState ctx_{};
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::startup::session_values_reset();
        player_devices_reset();
        mod_controller_presentation_reset();
        psx_host_set_ui_capture(0);
        mod_controller_source_reset();
        mod_pad_transform_reset();
        // Let the session's one release frame pass.
        vdz_test::settle_mod_release();
        // A valid resting state: size 28, no button held (buttons are active low, so 0xFFFF is all
        // released), sticks at centre 128, analog on.
        g_state = DOZIzeControllerState{28, 0xFFFF, 128, 128, 128, 128, 1};
        g_source_calls = 0;
    }
    void TearDown() override {
        psx_mod_set_controller_source(0, nullptr);
        psx_mod_set_pad_transform(0, nullptr);
        mod_controller_source_reset();
        mod_pad_transform_reset();
        player_devices_reset();
    }
    // One host frame's resolution through the host's own callbacks.
    static PsxNetPad frame(bool* resolved = nullptr) {
        // Must come before the resolve. A source is sampled once per frame and the result reused,
        // so without this call a changed g_state would not show up in the returned pad.
        mod_controller_source_begin_frame();
        const PadExtOps ops = pad_ext_host_ops();
        PsxNetPad pad{};
        const bool ok = pad_ext_resolve(&ops, 0, &pad);
        if (resolved) *resolved = ok;
        return pad;
    }
};

// Reports are throttled per bad sample, not per change of state: 1200 bad frames give two lines,
// at counts 1 and 601. The sample call still succeeds on each frame, with a neutral state in place
// of the mod's.
TEST_F(ModPad, AWrongSizedStateIsNeutralAndReportedOncePer600) {
    ASSERT_EQ(psx_mod_set_controller_source(0, source_from_global), 1);
    // Only the size is wrong; the other fields are in range. Buttons 0x0000 would mean everything
    // held, so a state that slipped through would show at once.
    g_state = DOZIzeControllerState{24, 0x0000, 1, 2, 3, 4, 1};
    testing::internal::CaptureStderr();
    std::string first;
    for (int i = 1; i <= 1200; ++i) {
        mod_controller_source_begin_frame();
        DOZIzeControllerState s{};
        // Starts at 9 so that the check for 0 proves the call wrote it; a frame with a source
        // installed is no release frame.
        uint32_t release = 9;
        ASSERT_TRUE(mod_controller_source_sample(0, &s, &release));
        EXPECT_EQ(release, 0u);
        ASSERT_EQ(s.buttons, 0xFFFFu);
        ASSERT_EQ(s.lx, 128u);
        ASSERT_EQ(s.analog, 1u);
        // Closes the capture after the first frame and opens another, because gtest allows one
        // stderr capture at a time. This ties the first line to frame 1 and leaves the other 1199
        // frames in rest.
        if (i == 1) {
            first = testing::internal::GetCapturedStderr();
            testing::internal::CaptureStderr();
        }
    }
    const std::string rest = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first,
              "vavadadiz: mod controller source (player 0) returned an invalid state (struct_size 24, "
              "expected 28; buttons 0x0 lx 1 ly 2 rx 3 ry 4 analog 1); delivering neutral (1 so far)\n");
    EXPECT_EQ(rest,
              "vavadadiz: mod controller source (player 0) returned an invalid state (struct_size 24, "
              "expected 28; buttons 0x0 lx 1 ly 2 rx 3 ry 4 analog 1); delivering neutral (601 so far)\n");
}

struct BadState {
    DOZIzeControllerState state;
};
TEST_F(ModPad, EachFieldIsCheckedAndTheCallbackRunsOncePerFrame) {
    ASSERT_EQ(psx_mod_set_controller_source(0, source_from_global), 1);
    // Each record breaks one field, just past its range: buttons over 16 bits, lx 256 where 255 is
    // the top, ry 999, and analog 2 where 0 or 1 is expected.
    const BadState bad[] = {{{28, 0x10000, 1, 2, 3, 4, 1}},
                            {{28, 0, 256, 2, 3, 4, 1}},
                            {{28, 0, 1, 2, 3, 999, 1}},
                            {{28, 0, 1, 2, 3, 4, 2}}};
    testing::internal::CaptureStderr();
    for (const BadState& b : bad) {
        g_state = b.state;
        mod_controller_source_begin_frame();
        DOZIzeControllerState s{};
        ASSERT_TRUE(mod_controller_source_sample(0, &s, nullptr));
        EXPECT_EQ(s.buttons, 0xFFFFu);
        EXPECT_EQ(s.lx, 128u);
    }
    testing::internal::GetCapturedStderr();
    // Cleared after the bad frames, which also ran the callback, so the count below covers a
    // single frame.
    g_source_calls = 0;
    g_state = DOZIzeControllerState{28, 0xFFFE, 1, 2, 3, 4, 1};
    mod_controller_source_begin_frame();
    DOZIzeControllerState s{};
    // Three samples after one begin_frame share one callback run; the later two get the stored
    // state. A null release pointer is accepted.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(mod_controller_source_sample(0, &s, nullptr));
    EXPECT_EQ(g_source_calls, 1);
    EXPECT_EQ(s.buttons, 0xFFFEu);
    EXPECT_EQ(s.ry, 4u);
    // Player 1 has no source to sample, and installing one for that player is refused.
    EXPECT_FALSE(mod_controller_source_sample(1, &s, nullptr));
    EXPECT_EQ(psx_mod_set_controller_source(1, source_from_global), 0);
}

TEST_F(ModPad, ADigitalSourceGivesCentredSticksAndAnAnalogOneItsOwn) {
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    ASSERT_EQ(psx_mod_set_controller_source(0, source_from_global), 1);
    // Stick values are set although analog is 0, so centred sticks in the pad show that they were
    // dropped rather than missing.
    g_state = DOZIzeControllerState{28, 0xBFFF, 10, 20, 30, 40, 0};
    PsxNetPad pad = frame();
    // The player's own profile is analog, so type 0 can only come from the source's analog flag.
    EXPECT_EQ(pad.type, 0);
    EXPECT_EQ(pad.valid, 1);
    EXPECT_EQ(pad.buttons, 0xBFFF);
    EXPECT_EQ((std::array<uint8_t, 4>{pad.lx, pad.ly, pad.rx, pad.ry}),
              (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(sio_get_pad_connected(0), 1);

    g_state.analog = 1;
    pad = frame();
    EXPECT_EQ(pad.type, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{pad.lx, pad.ly, pad.rx, pad.ry}), (std::array<uint8_t, 4>{10, 20, 30, 40}));
}

TEST_F(ModPad, AnUnpluggedSourceDisconnectsAndAnUninstallReleasesForOneFrame) {
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 0), 0) << "no source yet";
    ASSERT_EQ(psx_mod_set_controller_source(0, source_from_global), 1);
    g_state = DOZIzeControllerState{28, 0xFFF7, 10, 20, 30, 40, 1};
    ASSERT_EQ(psx_mod_set_controller_source_connected(0, 0), 1);
    // A value other than 0 or 1 is refused and changes nothing: the pad below is still unplugged
    // by the earlier 0.
    EXPECT_EQ(psx_mod_set_controller_source_connected(0, 2), 0);
    PsxNetPad pad = frame();
    EXPECT_EQ(pad.valid, 0);
    // Buttons still carry the mod's word while valid is 0, so a reader of the record has to look
    // at valid before using them.
    EXPECT_EQ(pad.buttons, 0xFFF7);
    EXPECT_EQ(sio_get_pad_connected(0), 0);

    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    EXPECT_FALSE(mod_controller_source_present(0));
    g_source_calls = 0;
    bool resolved = false;
    // The first frame after the uninstall gives a neutral pad. The button held in 0xFFF7 is
    // thereby let go before the player's own device takes over.
    pad = frame(&resolved);
    EXPECT_TRUE(resolved);
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.lx, 0x80);
    EXPECT_EQ(pad.valid, 1);
    EXPECT_EQ(sio_get_pad_connected(0), 1) << "the keyboard player's profile is back";
    EXPECT_EQ(g_source_calls, 0);

    mod_controller_source_begin_frame();
    DOZIzeControllerState s{};
    uint32_t release = 0;
    EXPECT_FALSE(mod_controller_source_sample(0, &s, &release)) << "only one release frame";
}

TEST_F(ModPad, TransformRegistrationIsCheckedSizeFirstAndARejectKeepsTheEarlier) {
    // allowed_types has one bit per pad type: 0x9 is bits 0 and 3, so types 0 and 3 may be
    // returned, and initial type 3 is among them.
    const DOZIzePadTransform good{24, 0x9, 3, 0, transform_declines};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &good), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(0), 3);
    // -1 means that the player has no transform.
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);

    struct Case {
        DOZIzePadTransform record;
        const char* line;
    };
    // In order: initial type 0 is not in mask 0x2 (bit 1), the callback is null, type 4 is refused
    // even though its bit is set in 0x10, and the size is wrong while the rest is valid.
    const Case cases[] = {
        {{24, 0x2, 0, 0, transform_declines},
         "struct_size 24 (expected 24), callback set, allowed_types 0x2, initial_type 0"},
        {{24, 0x1, 0, 0, nullptr}, "struct_size 24 (expected 24), callback NULL, allowed_types 0x1, initial_type 0"},
        {{24, 0x10, 4, 0, transform_declines},
         "struct_size 24 (expected 24), callback set, allowed_types 0x10, initial_type 4"},
        {{28, 0x1, 0, 0, transform_declines},
         "struct_size 28 (expected 24), callback set, allowed_types 0x1, initial_type 0"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_pad_transform(0, &c.record), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("vavadadiz: mod pad transform (player 0) rejected: ") + c.line + "\n");
        EXPECT_EQ(mod_pad_transform_initial_type(0), 3);
    }
    // A record shorter than its own layout is not read past its size.
    const uint32_t short_record[2] = {8, 0x1};
    testing::internal::CaptureStderr();
    // The second word is 0x1, yet the report says allowed_types 0x0: once the size fails, the
    // remaining fields are printed as zero instead of being read.
    EXPECT_EQ(psx_mod_set_pad_transform(0, reinterpret_cast<const DOZIzePadTransform*>(short_record)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod pad transform (player 0) rejected: struct_size 8 (expected 24), callback NULL, "
              "allowed_types 0x0, initial_type 0\n");
    EXPECT_EQ(psx_mod_set_pad_transform(1, &good), 0);
}

TEST_F(ModPad, ANegconOutputLandsInTheRecordsNegconBytes) {
    set_player_device(g_player, "keyboard", kPadTypeAnalog);
    refresh_player_devices();
    const DOZIzePadTransform t{24, 0x9, 3, 0, transform_from_global};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    // The last three values, 200, 150 and 100, are the neGcon's analog buttons. They replace ly,
    // rx and ry in the record, so 0x11, 0x22 and 0x33 must not appear.
    g_output = DOZIzePadOutput{40, 0xDFFF, 3, 0x40, 0x11, 0x22, 0x33, 200, 150, 100};
    const PsxNetPad pad = frame();
    uint8_t bytes[8];
    std::memcpy(bytes, &pad, 8);
    // The button word is stored low byte first. Then come lx at byte 2, the third analog value at
    // 3, the first at 4, the second at 5 and the type at 6.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xDFFF);
    EXPECT_EQ(bytes[2], 0x40);
    EXPECT_EQ(bytes[3], 100);
    EXPECT_EQ(bytes[4], 200);
    EXPECT_EQ(bytes[5], 150);
    EXPECT_EQ(bytes[6], 3);
    EXPECT_EQ(g_seen_frame.struct_size, 44u);
    EXPECT_EQ(g_seen_frame.player, 0u);
    EXPECT_EQ(g_seen_frame.extras, 0u) << "a keyboard player has no gamepad";

    // Type 2 is not allowed here: neutral output of the frame's type, reported.
    g_output.type = 2;
    testing::internal::CaptureStderr();
    const PsxNetPad refused = frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: mod pad transform (player 0) returned an invalid frame (struct_size 40, type 2, buttons "
              "0xdfff); delivering neutral (1 so far)\n");
    EXPECT_EQ(refused.buttons, 0xFFFF);
    // The refused call also refreshed g_seen_frame, so this compares with the type that same frame
    // came in with, not with the transform's initial type 3.
    EXPECT_EQ(refused.type, g_seen_frame.type);
}

bool guard_on(void*) { return true; }
// Gives 0x0FF0 for a normal capture and all released when a neutral one is asked for, so a
// passed-through pad can be told from a neutral one.
bool fixed_local(void*, int, PsxNetPad* pad, bool neutral) {
    *pad = PsxNetPad{static_cast<uint16_t>(neutral ? 0xFFFF : 0x0FF0), 0x80, 0x80, 0x80, 0x80, 1, 1};
    return true;
}
// Drops the context pointer and forwards to the real runner, so the registered transform is
// exercised with a fake capture.
bool run_transform(void*, int player, const DOZIzePadFrame* f, const DOZIzePadOutput* c, DOZIzePadOutput* o) {
    return mod_pad_transform_run(player, f, c, o);
}

TEST_F(ModPad, UnderTheInputGuardTheTransformKeepsItsTypeButPressesNothing) {
    const DOZIzePadTransform t{24, 0x6, 2, 0, transform_from_global};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &t), 1);
    // Presses all 16 buttons and pushes each stick axis off centre. Under the guard just type 2
    // may survive, which keeps the pad from changing kind while input is blocked.
    g_output = DOZIzePadOutput{40, 0x0000, 2, 1, 2, 3, 4, 0, 0, 0};
    PadExtOps ops;
    ops.guard_active = guard_on;
    ops.capture_local = fixed_local;
    ops.pad_transform = run_transform;
    PsxNetPad pad{};
    ASSERT_TRUE(pad_ext_resolve(&ops, 0, &pad));
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.type, 2);
    EXPECT_EQ((std::array<uint8_t, 4>{pad.lx, pad.ly, pad.rx, pad.ry}),
              (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));

    // Removed: one neutral output, then the pad passes through.
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    ops.guard_active = nullptr;
    // The neutral output is used up by this resolve itself; no begin_frame runs between the two
    // calls, and the second already returns the captured 0x0FF0.
    ASSERT_TRUE(pad_ext_resolve(&ops, 0, &pad));
    EXPECT_EQ(pad.buttons, 0xFFFF);
    ASSERT_TRUE(pad_ext_resolve(&ops, 0, &pad));
    EXPECT_EQ(pad.buttons, 0x0FF0);
}

TEST(PadExtLive, AnyFlagKeepsTheLocalMouseOff) {
    PadExtLiveInputs r;
    EXPECT_TRUE(pad_ext_live(&r));
    r.rewind_open = 1;
    EXPECT_FALSE(pad_ext_live(&r));
    EXPECT_FALSE(pad_ext_live(nullptr));
    // Copied over the struct as raw words, so the test relies on PadExtLiveInputs starting with
    // eleven 32-bit flags. A field added after them would not be covered until this count grows.
    uint32_t flags[11] = {};
    for (int i = 0; i < 11; ++i) {
        flags[i] = 1;
        PadExtLiveInputs each;
        std::memcpy(&each, flags, sizeof flags);
        EXPECT_FALSE(pad_ext_live(&each)) << i;
        // Cleared again so that each pass has exactly one flag set and a failure names that flag's
        // index.
        flags[i] = 0;
    }
}

} // namespace
