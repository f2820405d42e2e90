// The launcher's settings block: every conversion of the seed and the read-back, checked
// against hand-worked values, and block texts read only up to their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/settings/game_config_apply.h"
#include "app/handover/launcher_settings_block.h"
#include "frontend/audio/host_volume.h"

namespace {

using namespace psx::app;
using VAVAdadizV4::UserSettings;

// The widths sit on both sides of the steps: 639 gives 1 and 640 gives 2, 959 still gives 2, 1279
// still gives 3 and 1280 gives 4. The scale stops there, so 3840 is 4 as well.
TEST(LauncherBlockConversions, WindowScale) {
    struct Case {
        int32_t width, scale;
    };
    for (const Case& c :
         {Case{639, 1}, Case{640, 2}, Case{959, 2}, Case{1000, 3}, Case{1279, 3}, Case{1280, 4}, Case{3840, 4}})
        EXPECT_EQ(window_scale_for_width(c.width), c.scale) << c.width;
}

// The two directions round differently. Going out, half the divisor is added before dividing;
// coming back, the fraction is dropped: 10 * 32767 / 100 = 3276.7 becomes 3276. A deadzone of 3277
// therefore returns from the launcher as 3276.
TEST(LauncherBlockConversions, DeadzoneInPercent) {
    EXPECT_EQ(deadzone_percent(3277), 10); // (327700 + 16383) / 32767 = 10.5 -> 10
    EXPECT_EQ(deadzone_percent(0), 0);
    EXPECT_EQ(deadzone_percent(32767), 100);
    // This is the lowest value that shows as 50: 16219 gives 1638283 / 32767 = 49.998, which is
    // cut to 49.
    EXPECT_EQ(deadzone_percent(16220), 50); // 1638383 / 32767 = 50.0008
    EXPECT_EQ(deadzone_from_percent(10), 3276);
    EXPECT_EQ(deadzone_from_percent(100), 32767);
}

// The four settings -1, 0, 1 and 2 survive the round trip through codes 3, 2, 1 and 4. An unknown
// setting such as 7 goes out as code 1, while an unknown code comes back as nullopt, so the caller
// can tell it from a real choice and keep what it had.
TEST(LauncherBlockConversions, VsyncBothWays) {
    EXPECT_EQ(launcher_vsync_code(-1), 3);
    EXPECT_EQ(launcher_vsync_code(0), 2);
    EXPECT_EQ(launcher_vsync_code(1), 1);
    EXPECT_EQ(launcher_vsync_code(2), 4);
    EXPECT_EQ(launcher_vsync_code(7), 1);
    EXPECT_EQ(vsync_from_launcher(1), 1);
    EXPECT_EQ(vsync_from_launcher(2), 0);
    EXPECT_EQ(vsync_from_launcher(3), -1);
    EXPECT_EQ(vsync_from_launcher(4), 2);
    EXPECT_EQ(vsync_from_launcher(0), std::nullopt);
    EXPECT_EQ(vsync_from_launcher(5), std::nullopt);
}

TEST(LauncherBlockConversions, AspectRendererAndSpeed) {
    EXPECT_EQ(launcher_display_aspect(21, 9), 2);
    EXPECT_EQ(launcher_display_aspect(16, 9), 1);
    EXPECT_EQ(launcher_display_aspect(16, 10), 0);
    int32_t w = 0, h = 0;
    aspect_from_launcher(7, w, h);
    // Width * 100 + height checks both numbers at once: 403 is 4:3, which the unknown code 7 falls
    // back to, and 2109 is 21:9.
    EXPECT_EQ(w * 100 + h, 403);
    aspect_from_launcher(2, w, h);
    EXPECT_EQ(w * 100 + h, 2109);

    EXPECT_EQ(launcher_renderer(-1, true, false), 1);
    EXPECT_EQ(launcher_renderer(2, false, true), 1) << "above what the title offers";
    EXPECT_EQ(launcher_renderer(2, true, true), 2);
    EXPECT_EQ(launcher_renderer(0, false, false), 1) << "software only when settings.toml chose it";
    EXPECT_EQ(launcher_renderer(0, false, true), 0);

    EXPECT_EQ(fast_forward_tenths(2.3), 23);
    EXPECT_EQ(fast_forward_tenths(4.0), 40);
    // Tenths coming back are held between 1.0 and 5.0: 73 would be 7.3 and becomes 5.0, 3 would be
    // 0.3 and becomes 1.0.
    EXPECT_EQ(fast_forward_from_tenths(73), 5.0);
    EXPECT_EQ(fast_forward_from_tenths(12), 1.2);
    EXPECT_EQ(fast_forward_from_tenths(3), 1.0);
}

// The host volume is kept outside both the record and the block, so it is reset before and after
// each test. Without that, the volume set by the read-back test could reach the seed test, which
// expects 100.
class LauncherBlock : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::frontend::host_volume_reset();
        // The context holds only a pointer to the title, so the title has to live as long as the
        // context; here both are members of the fixture.
        ctx_.title = &title_;
        // The order matters because the block carries a position in this list, not a code: "fr" is
        // 1 and "de" is 2.
        ctx_.language_codes = {"en", "fr", "de"};
        ctx_.state_dir = "/saves";
        ctx_.bios_choice_offered = true;
        ctx_.program_path = "/nowhere/bin/vavadadiz";
    }
    void TearDown() override { psx::frontend::host_volume_reset(); }
    GameTitleState title_;
    BlockContext ctx_;
};

TEST_F(LauncherBlock, SeedFromTheRecord) {
    UserSettings rec;
    rec.window_width = 1000;
    rec.aspect_ratio_w = 16;
    rec.aspect_ratio_h = 9;
    rec.pad_device[0] = "  Xbox Pad ";
    rec.deadzone = 3277;
    rec.language = "de";
    rec.vsync = -1;
    rec.fast_forward_speed = 2.3;
    rec.memcard_enable2 = false;
    rec.rewind_pad = 27; // not a pad code: the default goes out instead
    OstrelLauncherCSettings b;
    // The block starts full of 0xAB, so each zero or empty text expected below must have been
    // written by the seed and cannot be left over from fresh memory.
    std::memset(&b, 0xAB, sizeof b);
    ctx_.record_from_boot = 1;
    seed_settings_block(b, rec, ctx_);
    EXPECT_EQ(b.LinearFiltering, 0) << "cleared from the fifth word";
    EXPECT_EQ(b.Shader[0], '\0');
    EXPECT_EQ(b.record_replay, 1);
    EXPECT_EQ(b.OutputMethod, 2);
    EXPECT_EQ(b.WindowScale, 3);
    EXPECT_EQ(b.widescreen, 1);
    EXPECT_EQ(b.widescreen_hack, 1);
    EXPECT_EQ(b.DisplayAspect, 1);
    EXPECT_EQ(b.EnableAudio, 1);
    EXPECT_EQ(b.AudioFreq, 44100);
    EXPECT_EQ(b.Volume, 100);
    EXPECT_EQ(b.input_source[0], 2);
    // The spaces around the record's device name are trimmed. A name that is not a generic word
    // also selects source 2, the gamepad.
    EXPECT_STREQ(b.input_guid[0], "Xbox Pad");
    EXPECT_EQ(b.deadzone[0], 10);
    EXPECT_EQ(b.Msu1Dir[0], '\0');
    EXPECT_EQ(b.language_index, 2);
    EXPECT_EQ(b.VSync, 3);
    EXPECT_EQ(b.ff_speed, 23);
    EXPECT_STREQ(b.memcard_path[0], "/saves/card1.mcd");
    EXPECT_EQ(b.memcard_inserted[0], 1);
    // A disabled card is seeded as -1, not 0.
    EXPECT_EQ(b.memcard_inserted[1], -1);
    EXPECT_EQ(b.assist_pads[0], 1272);
    EXPECT_EQ(b.bios_path[0], '\0');
    EXPECT_EQ(b.netplay_launch.valid, 0);

    rec.pad_device[0] = "gamepad";
    // The same block is seeded again, so the "Xbox Pad" text of the first pass has to be cleared
    // as well.
    seed_settings_block(b, rec, ctx_);
    EXPECT_EQ(b.input_guid[0][0], '\0') << "a generic word names no pad";
}

// The block is copied as raw bytes between programs: the seeded values must sit at the
// byte offsets the launcher reads, whatever the struct's field names say.
TEST_F(LauncherBlock, SeededFieldsSitAtTheirByteOffsets) {
    UserSettings rec;
    rec.window_width = 1280;
    rec.pad_device[0] = "Xbox Pad";
    rec.vsync = 0;
    rec.render_thread = true;
    rec.frame_generation = true;
    rec.fast_forward_toggle = true;
    rec.multitap = true;
    rec.rewind_pad = 1001;
    rec.fast_forward_pad = 105;
    ctx_.controller_mode = 3;
    ctx_.record_from_boot = 1;
    OstrelLauncherCSettings b;
    seed_settings_block(b, rec, ctx_);
    // The size is asserted first because the copy below takes exactly 11188 bytes from the block;
    // with another size it would read past the end or miss the tail.
    ASSERT_EQ(sizeof b, 11188u);
    unsigned char raw[11188];
    std::memcpy(raw, &b, sizeof raw);
    // Copying four bytes out reads a word at a raw offset without casting the buffer to another
    // type.
    auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, raw + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 2);       // output method
    EXPECT_EQ(word(4), 4);       // window scale of 1280
    EXPECT_EQ(word(40), 2);      // player 1 source: gamepad
    EXPECT_EQ(word(624), 3);     // player 1 pad mode
    EXPECT_EQ(word(660), 1280);  // window width
    EXPECT_EQ(word(7740), 1);    // multitap
    EXPECT_EQ(word(9324), 1001); // rewind pad
    // Eight bytes after the rewind pad, so the two are entries 0 and 2 of assist_pads, the same
    // entries the read-back test fills.
    EXPECT_EQ(word(9332), 105);  // fast-forward pad
    EXPECT_EQ(word(9944), 2);    // vsync off
    EXPECT_EQ(word(11168), 1);   // render thread
    // Left off between two words that are on, so a shift by one field would show.
    EXPECT_EQ(word(11172), 0);   // present thread
    EXPECT_EQ(word(11176), 1);   // frame generation
    EXPECT_EQ(word(11180), 1);   // fast-forward toggle
    EXPECT_EQ(word(11184), 1);   // record from boot
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 7360), "Xbox Pad");
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 1220), "/saves/card1.mcd");
    EXPECT_STREQ(reinterpret_cast<const char*>(raw + 1732), "/saves/card2.mcd");
}

// The block is seeded first so that fields the test does not touch hold valid values; then chosen
// fields are changed as a player or a faulty launcher might leave them.
TEST_F(LauncherBlock, ReadBackConversions) {
    UserSettings rec;
    OstrelLauncherCSettings b;
    seed_settings_block(b, rec, ctx_);
    b.assist_pads[0] = 27;
    b.assist_pads[2] = 1001;
    b.ff_speed = 73;
    b.deadzone[0] = 10;
    b.VSync = 4;
    b.DisplayAspect = 2;
    b.language_index = 1;
    b.Volume = 140;
    b.input_source[0] = 1;
    b.multitap_on = 0;
    b.multitap_analog = 1;
    b.memcard_inserted[0] = 0;
    const auto pad = read_back_settings_block(b, rec, ctx_);
    // Player 1 is on the keyboard here, so no pad instance is returned.
    EXPECT_EQ(pad, std::nullopt);
    EXPECT_EQ(rec.rewind_pad, 1272);
    EXPECT_EQ(rec.fast_forward_pad, 1001);
    EXPECT_EQ(rec.fast_forward_speed, 5.0);
    EXPECT_EQ(rec.deadzone, 3276);
    EXPECT_EQ(rec.pad_deadzone[0], 3276);
    EXPECT_EQ(rec.vsync, 2);
    EXPECT_EQ(rec.aspect_ratio_w * 100 + rec.aspect_ratio_h, 2109);
    EXPECT_EQ(rec.language, "fr");
    // The volume of 140 is held to 100 and goes to the host volume, not into the record.
    EXPECT_EQ(psx::frontend::host_volume_get(), 100);
    EXPECT_EQ(rec.pad_device[0], "keyboard");
    EXPECT_FALSE(rec.multitap_analog) << "no analog multitap without the multitap";
    EXPECT_FALSE(rec.memcard_enable1);

    // The second pass reuses the record, so "fr" and vsync 2 below are what the first pass stored,
    // which shows that bad codes leave the old values alone.
    b.ff_speed = 12;
    b.language_index = 3; // outside the list: the language stays
    b.VSync = 9;          // not a code: vsync stays
    b.input_source[0] = 2;
    b.input_pad_id[0] = 2; // instance 1, kept plus one
    EXPECT_EQ(read_back_settings_block(b, rec, ctx_), 1);
    b.input_pad_id[0] = 0;
    EXPECT_EQ(read_back_settings_block(b, rec, ctx_), std::nullopt) << "0 leaves the pad to its GUID";
    EXPECT_EQ(rec.fast_forward_speed, 1.2);
    EXPECT_EQ(rec.language, "fr");
    EXPECT_EQ(rec.vsync, 2);
    EXPECT_EQ(rec.pad_device[0], "gamepad");
}

TEST_F(LauncherBlock, TextsAreReadUpToTheirSizes) {
    UserSettings rec;
    OstrelLauncherCSettings b;
    seed_settings_block(b, rec, ctx_);
    // The three texts are filled to the last byte with no terminating zero. Reading them as
    // ordinary C strings would run on into the next fields; the expected lengths of 64, 512 and 40
    // are the full field sizes.
    std::memset(b.np_display_name, 'n', sizeof b.np_display_name);
    std::memset(b.bios_path, 'b', sizeof b.bios_path);
    std::memset(b.input_guid[0], 'g', sizeof b.input_guid[0]);
    b.input_source[0] = 2;
    read_back_settings_block(b, rec, ctx_);
    EXPECT_EQ(rec.player_name, std::string(64, 'n'));
    EXPECT_EQ(rec.bios_path.string(), std::string(512, 'b'));
    EXPECT_EQ(rec.pad_device[0], std::string(40, 'g'));

    // With no BIOS choice offered, the path still standing in the block is ignored and the one
    // stored by the previous pass is dropped.
    ctx_.bios_choice_offered = false;
    read_back_settings_block(b, rec, ctx_);
    EXPECT_FALSE(rec.has_bios_path);
    EXPECT_TRUE(rec.bios_path.empty());
}

} // namespace
