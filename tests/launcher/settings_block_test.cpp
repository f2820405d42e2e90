// The settings block as the launcher opens it: each rule of the normalisation on the
// values a player's saved block may hold, restoring the title's defaults and the
// skip-launcher confirmation.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "launcher_fixtures.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

using Edit = std::function<void(OstrelLauncherCSettings&)>;
using Offer = std::function<void(OstrelLauncherCGameDescription&)>;
using Check = std::function<void(const OstrelLauncherCSettings&)>;

// One rule on one input: offer adjusts the title's description, in edits the saved block, out
// inspects the model's settings. A null offer leaves the description as the fixture made it.
struct NormCase {
    const char* name;
    Offer offer;
    Edit in;
    Check out;
};

// These lists stand at namespace scope because the description keeps pointers to them, which must
// still hold when the model is initialised after the offer has returned.
const int32_t kResolutions[] = {1, 2, 4};
const char* const kResolutionLabels[] = {"1x", "2x", "4x"};
// The values differ from their indexes 0 and 1, so a result of 3 shows that the setting holds a
// listed value and not a position.
const int32_t kFilterValues[] = {3, 7};
const char* const kFilterNames[] = {"Nearest", "xBR"};
const char* const kTwoLabels[] = {"A", "B"};
const char* const kOptions[] = {"Off", "On", "Fast"};

// Where a rule depends on something the title offers, there is often a second case without the
// offer. A rewind interval of 7 becomes 15 although 1, which a later test keeps, is nearer: a
// value not allowed is replaced, not rounded to its closest neighbour.
const NormCase kNormCases[] = {
    {"rewind interval 30 stays", nullptr, [](auto& s) { s.rewind_interval = 30; },
     [](const auto& s) { EXPECT_EQ(s.rewind_interval, 30); }},
    {"rewind interval 7 becomes 15", nullptr, [](auto& s) { s.rewind_interval = 7; },
     [](const auto& s) { EXPECT_EQ(s.rewind_interval, 15); }},
    {"rewind depth 75 becomes 50", nullptr, [](auto& s) { s.rewind_depth = 75; },
     [](const auto& s) { EXPECT_EQ(s.rewind_depth, 50); }},
    {"rewind depth 150 stays", nullptr, [](auto& s) { s.rewind_depth = 150; },
     [](const auto& s) { EXPECT_EQ(s.rewind_depth, 150); }},
    {"linear 5 with sharp 1 becomes 1 and 0", [](auto& d) { d.sharp_filter_offered = 1; },
     [](auto& s) {
         // With the sharp filter offered, the two filters exclude each other and linear wins: 5 is
         // reduced to 1, and that switches sharp off. With linear at 0, the next case keeps sharp
         // and reduces 3 to 1.
         s.LinearFiltering = 5;
         s.sharp_scaling = 1;
     },
     [](const auto& s) {
         EXPECT_EQ(s.LinearFiltering, 1);
         EXPECT_EQ(s.sharp_scaling, 0);
     }},
    {"sharp stays while linear is off", [](auto& d) { d.sharp_filter_offered = 1; },
     [](auto& s) { s.sharp_scaling = 3; }, [](const auto& s) { EXPECT_EQ(s.sharp_scaling, 1); }},
    {"linear 5 untouched without the sharp filter", nullptr,
     [](auto& s) {
         // Without the offer neither field is touched, so even 5 stays, although it is no bool.
         s.LinearFiltering = 5;
         s.sharp_scaling = 1;
     },
     [](const auto& s) {
         EXPECT_EQ(s.LinearFiltering, 5);
         EXPECT_EQ(s.sharp_scaling, 1);
     }},
    {"deadzone 37 becomes 35 for players 1 and 2", [](auto& d) { d.deadzone_offered = 1; },
     [](auto& s) {
         // Player 1's value decides for both: 37 falls to 35, a multiple of 5, and player 2's 90
         // is overwritten with 35 instead of being limited to 50 by itself.
         s.deadzone[0] = 37;
         s.deadzone[1] = 90;
     },
     [](const auto& s) {
         EXPECT_EQ(s.deadzone[0], 35);
         EXPECT_EQ(s.deadzone[1], 35);
     }},
    {"deadzone 80 becomes 50", [](auto& d) { d.deadzone_offered = 1; }, [](auto& s) { s.deadzone[0] = 80; },
     [](const auto& s) {
         // 80 is limited to 50, and player 2, left at 0 by the edit, follows.
         EXPECT_EQ(s.deadzone[0], 50);
         EXPECT_EQ(s.deadzone[1], 50);
     }},
    {"deadzone -3 becomes 0", [](auto& d) { d.deadzone_offered = 1; }, [](auto& s) { s.deadzone[0] = -3; },
     [](const auto& s) {
         // Negative values end at 0. The -12 in the next case would round to a negative multiple
         // of 5, so it needs the lower limit as well as the rounding.
         EXPECT_EQ(s.deadzone[0], 0);
         EXPECT_EQ(s.deadzone[1], 0);
     }},
    {"deadzone -12 becomes 0", [](auto& d) { d.deadzone_offered = 1; }, [](auto& s) { s.deadzone[0] = -12; },
     [](const auto& s) { EXPECT_EQ(s.deadzone[0], 0); }},
    {"cards 0,0 become 1,1", nullptr,
     [](auto& s) { s.memcard_inserted[0] = s.memcard_inserted[1] = 0; },
     [](const auto& s) {
         // Zero in both slots comes out as both cards inserted, so a block of zeros starts with
         // two cards.
         EXPECT_EQ(s.memcard_inserted[0], 1);
         EXPECT_EQ(s.memcard_inserted[1], 1);
     }},
    {"cards -1,1 become 0,1", nullptr,
     [](auto& s) {
         // -1 is the value that comes out as 0, the card taken out, while the 1 beside it stays.
         s.memcard_inserted[0] = -1;
         s.memcard_inserted[1] = 1;
     },
     [](const auto& s) {
         EXPECT_EQ(s.memcard_inserted[0], 0);
         EXPECT_EQ(s.memcard_inserted[1], 1);
     }},
    {"aspect 2 with mask bit 1 only becomes 1", [](auto& d) { d.capabilities[4] = 2; },
     [](auto& s) { s.DisplayAspect = 2; }, [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 1); }},
    {"aspect 2 with mask bit 2 stays", [](auto& d) { d.capabilities[4] = 4; },
     [](auto& s) { s.DisplayAspect = 2; }, [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 2); }},
    {"aspect 1 without mask bit 1 becomes 0", [](auto& d) { d.capabilities[4] = 4; },
     [](auto& s) { s.DisplayAspect = 1; }, [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 0); }},
    {"aspect 9 counts as 2", [](auto& d) { d.capabilities[4] = 6; }, [](auto& s) { s.DisplayAspect = 9; },
     [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 2); }},
    {"aspect -4 counts as 0", [](auto& d) { d.capabilities[4] = 6; }, [](auto& s) { s.DisplayAspect = -4; },
     [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 0); }},
    {"aspect with a title list is clamped into it",
     [](auto& d) {
         // The mask 6 would let 2 through, and 9 above counts as 2 under it. Here 5 becomes 1, the
         // last index of the two labels, so a title's list takes the place of the mask.
         d.capabilities[4] = 6;
         d.aspect_labels = kTwoLabels;
         d.aspect_label_count = 2;
     },
     [](auto& s) { s.DisplayAspect = 5; }, [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 1); }},
    {"aspect untouched without list or mask", nullptr, [](auto& s) { s.DisplayAspect = 2; },
     [](const auto& s) { EXPECT_EQ(s.DisplayAspect, 2); }},
    {"netplay scratch is zero", nullptr,
     [](auto& s) { std::memset(&s.netplay_launch, 0xAB, 248); },
     [](const auto& s) {
         // Read as raw bytes, so that the whole region is covered whatever fields lie in it. The
         // literal 7112 also ties the test to the block's layout: a field moved ahead of the
         // region makes it fail.
         const auto* p = reinterpret_cast<const unsigned char*>(&s) + 7112;
         for (int i = 0; i < 248; ++i) ASSERT_EQ(p[i], 0) << "byte " << 7112 + i;
         // 7112 + 248 = 7360 is the first byte past the region. The 0x11 was put there by the fill
         // of input_guid in EachRule, so clearing one byte too many shows here.
         EXPECT_EQ(reinterpret_cast<const unsigned char*>(&s)[7360], 0x11) << "the GUID after it stays";
     }},
    {"netplay option outside its list becomes 0", [](auto& d) {},
     [](auto& s) { s.netplay_view = 2; }, [](const auto& s) { EXPECT_EQ(s.netplay_view, 0); }},
    {"ROM patch cleared without the offer", nullptr,
     [](auto& s) {
         // Fills the switch and all four strings, because without the offer they have to go
         // together; a leftover path or identity would outlive the patch it belongs to.
         s.rom_patch_enabled = 1;
         std::strcpy(s.rom_patch_path, "/p.ips");
         std::strcpy(s.patched_rom_path, "/cache/x.sfc");
         std::strcpy(s.patch_identity, "abc");
         std::strcpy(s.patch_identity_tail, "tail");
     },
     [](const auto& s) {
         EXPECT_EQ(s.rom_patch_enabled, 0);
         EXPECT_STREQ(s.rom_patch_path, "");
         EXPECT_STREQ(s.patched_rom_path, "");
         EXPECT_STREQ(s.patch_identity, "");
         EXPECT_STREQ(s.patch_identity_tail, "");
     }},
    {"ROM patch kept with the offer and a path", [](auto& d) { d.rom_patch_offered = 1; },
     [](auto& s) {
         // The offer alone is not enough: this case keeps the switch because a path is set, and
         // the next one, with no path, loses it.
         s.rom_patch_enabled = 1;
         std::strcpy(s.rom_patch_path, "/p.ips");
     },
     [](const auto& s) {
         EXPECT_EQ(s.rom_patch_enabled, 1);
         EXPECT_STREQ(s.rom_patch_path, "/p.ips");
     }},
    {"ROM patch off with the offer but no path", [](auto& d) { d.rom_patch_offered = 1; },
     [](auto& s) { s.rom_patch_enabled = 1; }, [](const auto& s) { EXPECT_EQ(s.rom_patch_enabled, 0); }},
    {"record replay needs the offer", nullptr, [](auto& s) { s.record_replay = 1; },
     [](const auto& s) { EXPECT_EQ(s.record_replay, 0); }},
    {"record replay 4 becomes 1 with the offer", [](auto& d) { d.replays_offered = 1; },
     [](auto& s) { s.record_replay = 4; }, [](const auto& s) { EXPECT_EQ(s.record_replay, 1); }},
    {"assist shortcuts become a bool", nullptr, [](auto& s) { s.ff_toggle_mode = 7; },
     [](const auto& s) { EXPECT_EQ(s.ff_toggle_mode, 1); }},
    {"fast-forward 0 takes the minimum",
     [](auto& d) {
         // The first two numbers are the bounds of the fast-forward speed, here 10 to 50. A speed
         // of 0 takes the lower one.
         d.numbers[0] = 10;
         d.numbers[1] = 50;
     },
     [](auto& s) { s.ff_speed = 0; }, [](const auto& s) { EXPECT_EQ(s.ff_speed, 10); }},
    {"fast-forward above the range is clamped",
     [](auto& d) {
         // The same range from above: 73 comes down to 50.
         d.numbers[0] = 10;
         d.numbers[1] = 50;
     },
     [](auto& s) { s.ff_speed = 73; }, [](const auto& s) { EXPECT_EQ(s.ff_speed, 50); }},
    {"run-ahead clamped when offered", [](auto& d) { d.run_ahead_offered = 1; }, [](auto& s) { s.RunAhead = 9; },
     [](const auto& s) { EXPECT_EQ(s.RunAhead, 4); }},
    {"frame blend a bool when offered", [](auto& d) { d.frame_blend_offered = 1; },
     [](auto& s) { s.FrameBlend = 3; }, [](const auto& s) { EXPECT_EQ(s.FrameBlend, 1); }},
    {"adaptive view off unless offered", nullptr, [](auto& s) { s.adaptive_view = 1; },
     [](const auto& s) { EXPECT_EQ(s.adaptive_view, 0); }},
    {"window width 1000 becomes 960", [](auto& d) { d.capability_flags[0] = 1; },
     [](auto& s) { s.window_width = 1000; }, [](const auto& s) { EXPECT_EQ(s.window_width, 960); }},
    {"window width 1600 stays", [](auto& d) { d.capability_flags[0] = 1; }, [](auto& s) { s.window_width = 1600; },
     [](const auto& s) { EXPECT_EQ(s.window_width, 1600); }},
    {"display layout 0 without a list", nullptr, [](auto& s) { s.display_layout = 3; },
     [](const auto& s) { EXPECT_EQ(s.display_layout, 0); }},
    {"internal resolution must be listed",
     [](auto& d) {
         // The list holds 1, 2 and 4.
         d.internal_resolution_offered = 1;
         d.internal_resolution_labels = kResolutionLabels;
         d.internal_resolution_values = kResolutions;
         d.internal_resolution_count = 3;
     },
     [](auto& s) {
         // 3 lies inside the range but is not listed, so it becomes 1, the first entry, and not a
         // neighbour. Supersampling has an upper limit instead: 9 becomes 4.
         s.internal_resolution = 3;
         s.supersampling = 9;
     },
     [](const auto& s) {
         EXPECT_EQ(s.internal_resolution, 1);
         EXPECT_EQ(s.supersampling, 4);
     }},
    {"screen kind clamped to the Game Boy's seven", [](auto& d) {
         // The system name picks the limit: this one allows 0 to 6, so 12 becomes 6. The next case
         // sets no name and ends at 3.
         d.system_name = "GAME BOY";
         d.screen_kind_offered = 1;
     },
     [](auto& s) { s.screen_kind = 12; }, [](const auto& s) { EXPECT_EQ(s.screen_kind, 6); }},
    {"screen kind clamped to the four built-in", [](auto& d) { d.screen_kind_offered = 1; },
     [](auto& s) { s.screen_kind = 12; }, [](const auto& s) { EXPECT_EQ(s.screen_kind, 3); }},
    {"texture filter outside the list takes the first",
     [](auto& d) {
         // 5 lies between the listed 3 and 7 and falls back to the first value. Without a list,
         // the next case turns the same 5 into 1.
         d.texture_filter_offered = 1;
         d.texture_filter_names = kFilterNames;
         d.texture_filter_values = kFilterValues;
         d.texture_filter_count = 2;
     },
     [](auto& s) { s.texture_filter = 5; }, [](const auto& s) { EXPECT_EQ(s.texture_filter, 3); }},
    {"texture filter a bool without a list", [](auto& d) { d.texture_filter_offered = 1; },
     [](auto& s) { s.texture_filter = 5; }, [](const auto& s) { EXPECT_EQ(s.texture_filter, 1); }},
    {"FMV filter 0 becomes 4", [](auto& d) { d.fmv_filter_offered = 1; }, [](auto& s) { s.fmv_filter = 0; },
     [](const auto& s) { EXPECT_EQ(s.fmv_filter, 4); }},
    {"interpolation 100 becomes 0", [](auto& d) { d.interpolation_offered = 1; },
     [](auto& s) { s.interp_fps = 100; }, [](const auto& s) { EXPECT_EQ(s.interp_fps, 0); }},
    {"interpolation 165 stays", [](auto& d) { d.interpolation_offered = 1; }, [](auto& s) { s.interp_fps = 165; },
     [](const auto& s) { EXPECT_EQ(s.interp_fps, 165); }},
    {"VSync 0 becomes 1", [](auto& d) { d.vsync_offered = 1; }, [](auto& s) { s.VSync = 0; },
     [](const auto& s) { EXPECT_EQ(s.VSync, 1); }},
    {"language clamped into the list",
     [](auto& d) {
         // Two labels allow the indexes 0 and 1, so 4 becomes 1, the last one.
         d.language_labels = kTwoLabels;
         d.language_count = 2;
     },
     [](auto& s) { s.language_index = 4; }, [](const auto& s) { EXPECT_EQ(s.language_index, 1); }},
    {"mouse group reset by a sensitivity of 0", [](auto& d) { d.mouse_offered = 1; },
     [](auto& s) {
         // A sensitivity of 0 marks the whole group as never set, so the inversion chosen here is
         // lost too. A sensitivity of 3.0 in the next case is limited to 0.5 instead. Gyro draws
         // the same line: 0 becomes 1.0, but 0.1 is raised to 0.25, so zero has to be recognised
         // before the range is applied.
         s.mouse_sensitivity = 0.0f;
         s.mouse_invert_x = 1;
     },
     [](const auto& s) {
         // The complete set of mouse defaults. They are not all zero, so clearing the group would
         // not do in place of writing them.
         EXPECT_EQ(s.kb_mouse, 1);
         EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.06f);
         EXPECT_EQ(s.mouse_invert_x, 0);
         EXPECT_EQ(s.mouse_invert_y, 1);
         EXPECT_EQ(s.mouse_bind[0], 0);
         EXPECT_EQ(s.mouse_bind[1], 2);
         EXPECT_EQ(s.mouse_bind[2], -1);
     }},
    {"mouse sensitivity clamped", [](auto& d) { d.mouse_offered = 1; }, [](auto& s) { s.mouse_sensitivity = 3.0f; },
     [](const auto& s) { EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.5f); }},
    {"gyro 0 becomes 1.0", [](auto& d) { d.gyro_offered = 1; }, [](auto& s) { s.gyro_sensitivity = 0.0f; },
     [](const auto& s) { EXPECT_FLOAT_EQ(s.gyro_sensitivity, 1.0f); }},
    {"gyro 0.1 becomes 0.25", [](auto& d) { d.gyro_offered = 1; }, [](auto& s) { s.gyro_sensitivity = 0.1f; },
     [](const auto& s) { EXPECT_FLOAT_EQ(s.gyro_sensitivity, 0.25f); }},
    {"Genesis widescreen cells 0 become 8", [](auto& d) { d.system_name = "SEGA GENESIS"; },
     [](auto& s) { s.ws_cells = 0; }, [](const auto& s) { EXPECT_EQ(s.ws_cells, 8); }},
    {"Genesis widescreen cells 40 become 16", [](auto& d) { d.system_name = "GENESIS"; },
     [](auto& s) { s.ws_cells = 40; }, [](const auto& s) { EXPECT_EQ(s.ws_cells, 16); }},
    {"cells untouched on other consoles", nullptr, [](auto& s) { s.ws_cells = 0; },
     [](const auto& s) { EXPECT_EQ(s.ws_cells, 0); }},
};

TEST(LauncherSettingsNormalise, EachRule) {
    for (const NormCase& c : kNormCases) {
        SCOPED_TRACE(c.name);
        // A new description for every case, so that one case's offers cannot reach the next.
        GameInfo g;
        g.d.netplay_options = kOptions;
        // Calling an empty std::function throws, hence the test for cases without an offer.
        if (c.offer) c.offer(g.d);
        OstrelLauncherCSettings in{};
        // Starting values for a block otherwise zero. The cards are set to 1 so that the rule for
        // two zeros does not step in where another rule is being tested.
        in.rewind_depth = 100;
        in.rewind_interval = 4;
        in.memcard_inserted[0] = in.memcard_inserted[1] = 1;
        // A pattern in the GUID for the netplay case, which checks that the byte after the cleared
        // region is still 0x11.
        std::memset(in.input_guid, 0x11, sizeof in.input_guid);
        // The edit comes after the starting values, so a case can override any of them, as the
        // card cases do.
        c.in(in);
        auto m = new_model();
        launcher_model_init(m.get(), &in, g.get(), nullptr);
        // Checks look at the model's copy and not at the block passed in.
        c.out(m->settings);
    }
}

// The counterpart to the table: a block whose values need no correction must come through byte for
// byte, including fields that no rule covers.
TEST(LauncherSettingsNormalise, UntouchedFieldsTravelUnchanged) {
    OstrelLauncherCSettings in{};
    in.rewind_depth = 200;
    in.rewind_interval = 1;
    in.memcard_inserted[0] = in.memcard_inserted[1] = 1;
    // An odd value in a field without a rule; it has to survive, as do the reserved bytes, the
    // path and the pad id below.
    in.widescreen_hack = 77;
    std::memset(in.reserved_9364, 0x42, sizeof in.reserved_9364);
    std::strcpy(in.bios_path, "/bios/scph1001.bin");
    in.input_pad_id[7] = 9;
    auto m = new_model();
    launcher_model_init(m.get(), &in, nullptr, nullptr);
    // The speed was 0 when the model took the block and became 2 there. The expected block is
    // adjusted after the init, so the 2 in the model is its own work.
    in.ff_speed = 2; // the range without a game info is 2..2
    // Comparing the whole block makes a new rule that alters one of these values fail here, even
    // if nobody added a case for it.
    EXPECT_EQ(std::memcmp(&m->settings, &in, sizeof in), 0);
}

// Gives a title with defaults of its own, two of them outside what the normalisation allows. The
// description points at the member defaults_, which lives as long as the test.
class RestoreDefaults : public ::testing::Test {
  protected:
    void SetUp() override {
        defaults_.rewind_depth = 75; // not allowed: becomes 50
        defaults_.rewind_interval = 30;
        defaults_.RunAhead = 9;
        defaults_.Volume = 80;
        defaults_.record_replay = 0;
        g_.d.defaults = &defaults_;
        // Without this offer the normalisation would clear record_replay at init, and the check
        // that a restore keeps it could not pass.
        g_.d.replays_offered = 1;
    }
    OstrelLauncherCSettings defaults_{};
    GameInfo g_;
};

TEST_F(RestoreDefaults, CopiesAllButRecordReplay) {
    OstrelLauncherCSettings in{};
    in.Volume = 20;
    // Set opposite to the default of 0, so that a restore which copied this field would be
    // noticed.
    in.record_replay = 1;
    auto m = new_model();
    launcher_model_init(m.get(), &in, g_.get(), nullptr);
    ASSERT_TRUE(launcher_model_can_restore_defaults(m.get()));
    // A request merely opens the confirmation, and cancelling closes it. The second request leads
    // on to the restore, which closes it as well.
    launcher_model_request_restore_defaults(m.get());
    EXPECT_TRUE(m->restore_confirm);
    launcher_model_cancel_restore_defaults(m.get());
    EXPECT_FALSE(m->restore_confirm);
    launcher_model_request_restore_defaults(m.get());
    launcher_model_restore_defaults(m.get());
    EXPECT_FALSE(m->restore_confirm);
    EXPECT_EQ(m->settings.Volume, 80);
    EXPECT_EQ(m->settings.record_replay, 1) << "record replay keeps its value";
    // Defaults pass through the same rules as a saved block: 75 becomes 50 and the run-ahead of 9
    // becomes 4, while the interval of 30 is allowed and stays.
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.rewind_interval, 30);
    EXPECT_EQ(m->settings.RunAhead, 4);
    // Up to rewind_depth the result must equal the title's raw defaults. The comparison has to
    // stop there: rewind_depth was corrected from 75 to 50 and would differ.
    EXPECT_EQ(std::memcmp(&m->settings, &defaults_, offsetof(OstrelLauncherCSettings, rewind_depth)), 0);
}

TEST_F(RestoreDefaults, NothingWithoutDefaults) {
    // Taken away before the init, so the model never sees any defaults.
    g_.d.defaults = nullptr;
    OstrelLauncherCSettings in{};
    in.Volume = 20;
    auto m = new_model();
    launcher_model_init(m.get(), &in, g_.get(), nullptr);
    EXPECT_FALSE(launcher_model_can_restore_defaults(m.get()));
    // The request must be ignored, so no confirmation opens that could not be carried out.
    launcher_model_request_restore_defaults(m.get());
    EXPECT_FALSE(m->restore_confirm);
    // Called directly, past the confirmation, the restore still has to leave the settings alone:
    // the volume keeps its 20 and is not cleared.
    launcher_model_restore_defaults(m.get());
    EXPECT_EQ(m->settings.Volume, 20);
}

TEST(LauncherSkipConfirmation, TurningOnAsksTurningOffDoesNot) {
    auto m = new_model();
    // Init accepts null for the settings too; the checks below show the skip option then starts at
    // 0.
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    // Asking to turn the option on leaves the setting at 0 until the confirmation; after a cancel
    // it is still 0.
    launcher_model_request_skip_toggle(m.get());
    EXPECT_TRUE(m->skip_confirm);
    EXPECT_EQ(m->settings.SkipLauncher, 0);
    launcher_model_skip_cancel(m.get());
    EXPECT_FALSE(m->skip_confirm);
    EXPECT_EQ(m->settings.SkipLauncher, 0);
    launcher_model_request_skip_toggle(m.get());
    launcher_model_skip_confirm(m.get());
    EXPECT_FALSE(m->skip_confirm);
    EXPECT_EQ(m->settings.SkipLauncher, 1);
    // The option is on now, so the same call turns it off at once and opens no confirmation.
    launcher_model_request_skip_toggle(m.get());
    EXPECT_FALSE(m->skip_confirm);
    EXPECT_EQ(m->settings.SkipLauncher, 0);
}

} // namespace
