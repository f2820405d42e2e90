// settings.toml: the lenient reader, the fixed-layout writer, and that one
// leads back to the other.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/user_settings.h"
#include "config_test_util.h"

namespace VAVAdadizV4 {

// Failures show the record as the writer would store it.
void PrintTo(const UserSettings& s, std::ostream* os) {
    // GoogleTest finds this overload through the namespace of UserSettings, which is why it stands
    // outside the anonymous namespace. The fields added after the file text are ones that text
    // does not show: the header says format 2 whatever the record holds.
    config_test::TempDir dir;
    save_user_settings(dir / "print.toml", s);
    *os << "\n" << config_test::read_file(dir / "print.toml");
    *os << "parse_failed=" << s.parse_failed << " legacy_boot_keys_ignored=" << s.legacy_boot_keys_ignored
        << " settings_format=" << s.settings_format;
}

} // namespace VAVAdadizV4

namespace {

namespace fs = std::filesystem;
using config_test::read_file;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::load_user_settings;
using VAVAdadizV4::relative_to_folder;
using VAVAdadizV4::save_user_settings;
using VAVAdadizV4::set_user_settings_install_root;
using VAVAdadizV4::UserSettings;

// Compared byte for byte, so a change to the writer's opening lines has to be made here as well.
const std::string kHeader =
    "# psxostrel user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n"
    "\n"
    "settings_format = 2\n"
    "\n";

UserSettings read_text(const std::string& text) {
    TempDir dir;
    write_file(dir / "settings.toml", text);
    return load_user_settings(dir / "settings.toml");
}

// The save must report success, so a record that could be stored only in part fails the test that
// uses it.
std::string written(const UserSettings& s) {
    TempDir dir;
    EXPECT_TRUE(save_user_settings(dir / "settings.toml", s));
    return read_file(dir / "settings.toml");
}

// Counts what lies directly in a folder. The save tests use it to show that no temporary or
// partial file stays behind.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// ---- reading ------------------------------------------------------------

// A file and the record it must give: the defaults with `expect` applied.
struct ReadCase {
    const char* name;
    std::string text;
    // Applied to a default record, and the whole record is then compared, so a key that disturbs
    // some other field fails the case too.
    std::function<void(UserSettings&)> expect;
};

// Without this GoogleTest would dump the raw bytes of the struct as the parameter's value.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class UserSettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UserSettingsRead, GivesRecord) {
    const ReadCase& c = GetParam();
    UserSettings want;
    c.expect(want);
    EXPECT_EQ(read_text(c.text), want);
}

// For files whose content must leave no trace: the result has to equal a default record, flags
// included.
const auto kNothing = [](UserSettings&) {};

// Most rows sit on a limit or just past it: window_width 639 and 7681 are ignored, 640 and 7680
// kept. 4294968576 is 2^32 + 1280, so cutting it to 32 bits before the range check would let 1280
// through. fullscreen goes the other way and does take the low 32 bits: 4294967298 is 2^32 + 2 and
// reads as 2, while an unknown 7 reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsRead,
    ::testing::Values(ReadCase{"empty_file", "", kNothing},
                      ReadCase{"unknown_tables_and_keys", "[video]\nsparkle = true\n[weather]\nrain = 1\n", kNothing},
                      ReadCase{"window_width_below", "[video]\nwindow_width = 639\n", kNothing},
                      ReadCase{"window_width_above", "[video]\nwindow_width = 7681\n", kNothing},
                      ReadCase{"window_width_bounds", "[video]\nwindow_width = 640\n",
                               [](UserSettings& s) { s.has_window_width = true, s.window_width = 640; }},
                      ReadCase{"window_width_top", "[video]\nwindow_width = 7680\n",
                               [](UserSettings& s) { s.has_window_width = true, s.window_width = 7680; }},
                      ReadCase{"window_width_wide_integer_not_wrapped", "[video]\nwindow_width = 4294968576\n",
                               kNothing},
                      ReadCase{"renderer_case_sensitive", "[video]\nrenderer = \"OpenGL\"\n", kNothing},
                      ReadCase{"renderer_words", "[video]\nrenderer = \"software\"\n",
                               [](UserSettings& s) { s.has_renderer = true, s.renderer = 0; }},
                      ReadCase{"vsync_immediate", "[video]\nvsync = \"immediate\"\n",
                               [](UserSettings& s) { s.has_vsync = true, s.vsync = 0; }},
                      ReadCase{"vsync_vsync", "[video]\nvsync = \"vsync\"\n",
                               [](UserSettings& s) { s.has_vsync = true, s.vsync = 1; }},
                      ReadCase{"vsync_adaptive", "[video]\nvsync = \"adaptive\"\n",
                               [](UserSettings& s) { s.has_vsync = true, s.vsync = -1; }},
                      ReadCase{"vsync_other_word", "[video]\nvsync = \"VRR\"\n", kNothing},
                      ReadCase{"fullscreen_unknown_is_windowed", "[video]\nfullscreen = 7\n",
                               [](UserSettings& s) { s.has_fullscreen = true, s.fullscreen = 0; }},
                      ReadCase{"fullscreen_low_32_bits", "[video]\nfullscreen = 4294967298\n",
                               [](UserSettings& s) { s.has_fullscreen = true, s.fullscreen = 2; }},
                      ReadCase{"fullscreen_boolean_ignored", "[video]\nfullscreen = true\n", kNothing},
                      ReadCase{"interpolation_fps_60_ignored", "[video]\nframe_interpolation_fps = 60\n", kNothing},
                      ReadCase{"interpolation_fps_negative_ignored", "[video]\nframe_interpolation_fps = -120\n",
                               kNothing},
                      ReadCase{"interpolation_fps_0", "[video]\nframe_interpolation_fps = 0\n",
                               [](UserSettings& s) { s.has_frame_interpolation_fps = true; }},
                      ReadCase{"interpolation_fps_120", "[video]\nframe_interpolation_fps = 120\n",
                               [](UserSettings& s) {
                                   // Rates of 60 and -120 are ignored and 120 is kept. 0 is a
                                   // valid setting as well: its row expects the flag set and the
                                   // value left at the default.
                                   s.has_frame_interpolation_fps = true, s.frame_interpolation_fps = 120;
                               }},
                      ReadCase{"fov_scale_integer", "[video]\nfov_scale = 2\n",
                               [](UserSettings& s) { s.has_fov_scale = true, s.fov_scale = 2.0; }},
                      ReadCase{"fov_scale_string_ignored", "[video]\nfov_scale = \"2\"\n", kNothing},
                      ReadCase{"aspect_ratio", "[video]\naspect_ratio = \"16:9\"\n",
                               [](UserSettings& s) {
                                   // One string fills two integers under a single flag. "1:1" is
                                   // refused as a whole, so neither half changes.
                                   s.has_aspect_ratio = true, s.aspect_ratio_w = 16, s.aspect_ratio_h = 9;
                               }},
                      ReadCase{"aspect_ratio_too_narrow", "[video]\naspect_ratio = \"1:1\"\n", kNothing},
                      ReadCase{"turbo_loads_read", "[video]\nturbo_loads = true\n",
                               [](UserSettings& s) { s.has_turbo_loads = true, s.turbo_loads = true; }},
                      ReadCase{"ff_speed_nearest_tenth", "[hotkeys]\nfast_forward_speed = 2.26\n",
                               [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 2.3; }},
                      ReadCase{"ff_speed_half_goes_up", "[hotkeys]\nfast_forward_speed = 2.25\n",
                               [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 2.3; }},
                      ReadCase{"ff_speed_integer", "[hotkeys]\nfast_forward_speed = 3\n",
                               [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 3.0; }},
                      ReadCase{"ff_speed_above", "[hotkeys]\nfast_forward_speed = 5.01\n", kNothing},
                      ReadCase{"ff_speed_below", "[hotkeys]\nfast_forward_speed = 0.5\n", kNothing},
                      ReadCase{"ff_speed_not_a_number", "[hotkeys]\nfast_forward_speed = nan\n", kNothing},
                      ReadCase{"ff_mode_toggle", "[hotkeys]\nfast_forward_mode = \"toggle\"\n",
                               [](UserSettings& s) { s.has_fast_forward_mode = true, s.fast_forward_toggle = true; }},
                      ReadCase{"ff_mode_other_word", "[hotkeys]\nfast_forward_mode = \"Toggle\"\n", kNothing},
                      ReadCase{"pad_code_top", "[hotkeys]\nrewind_pad = 2098151\nfast_forward_pad = 2098152\n",
                               [](UserSettings& s) { s.has_rewind_pad = true, s.rewind_pad = 2098151; }},
                      ReadCase{"pad_code_negative", "[hotkeys]\nsave_state_menu_pad = -1\n", kNothing},
                      ReadCase{"mouse_sensitivity_bounds", "[controller]\nmouse_sensitivity = 0.05\n",
                               [](UserSettings& s) { s.has_mouse_sensitivity = true, s.mouse_sensitivity = 0.05; }},
                      ReadCase{"mouse_sensitivity_integer_top", "[controller]\nmouse_sensitivity = 10\n",
                               [](UserSettings& s) { s.has_mouse_sensitivity = true, s.mouse_sensitivity = 10.0; }},
                      ReadCase{"mouse_sensitivity_below", "[controller]\nmouse_sensitivity = 0.04\n", kNothing},
                      ReadCase{"mouse_sensitivity_infinite", "[controller]\nmouse_sensitivity = inf\n", kNothing},
                      ReadCase{"disc_selected_zero", "[disc]\nselected = 0\n",
                               [](UserSettings& s) { s.has_disc_selected = true; }},
                      ReadCase{"disc_selected_negative", "[disc]\nselected = -4\n",
                               [](UserSettings& s) { s.has_disc_selected = true; }},
                      ReadCase{"paths_as_written",
                               "[bios]\npath = \"bios/x.bin\"\n[disc]\npath = \"\"\n[memcard]\ncard2 = \"c2.mcd\"\n",
                               [](UserSettings& s) {
                                   // The relative path is stored as it stands, not joined to the
                                   // folder of the settings file. The empty [disc] path counts as
                                   // no setting, so has_disc_path stays false.
                                   s.has_bios_path = true, s.bios_path = "bios/x.bin";
                                   s.has_memcard_card2 = true, s.memcard_card2 = "c2.mcd";
                               }},
                      ReadCase{"empty_player_name_ignored", "[netplay]\nplayer_name = \"\"\nlobby_url = \"ws://l\"\n",
                               [](UserSettings& s) { s.has_lobby_url = true, s.lobby_url = "ws://l"; }},
                      ReadCase{"tamboro_mode_folded", "[tamboro_timing]\nmode = \"Permissive\"\nextra_late = 60\n",
                               [](UserSettings& s) {
                                   // This word is folded to lower case before it is matched. Other
                                   // word keys are not: "OpenGL" for the renderer and "Toggle" for
                                   // the fast-forward mode are ignored.
                                   s.has_tamboro_mode = true, s.tamboro_mode = "permissive";
                                   // 60 is the highest value accepted; the next row's 61 is
                                   // dropped, together with a mode word that is not on the list.
                                   s.has_tamboro_extra_late = true, s.tamboro_extra_late = 60;
                               }},
                      ReadCase{"tamboro_outside_list", "[tamboro_timing]\nmode = \"wild\"\nextra_early = 61\n",
                               kNothing},
                      ReadCase{"analog_then_mode_word", "[controller]\np2_analog = false\np2_mode = \"negcon\"\n",
                               [](UserSettings& s) { s.has_pad_mode[1] = true, s.pad_mode[1] = 3; }},
                      ReadCase{"retired_analog_key", "[controller]\np2_analog = false\n",
                               [](UserSettings& s) { s.has_pad_mode[1] = true, s.pad_mode[1] = 2; }},
                      ReadCase{"unknown_mode_word_is_analog", "[controller]\np2_analog = false\np2_mode = \"wheel\"\n",
                               [](UserSettings& s) { s.has_pad_mode[1] = true, s.pad_mode[1] = 1; }},
                      ReadCase{"mistyped_player_key_skips_only_itself",
                               "[controller]\np1_device = 5\np1_deadzone = 12\np2_device = \"Pad X\"\n",
                               [](UserSettings& s) {
                                   // Array index is player number minus one, so p1 lands in slot
                                   // 0. The integer given for p1_device has the wrong type and is
                                   // skipped alone; p1_deadzone in the same table still counts.
                                   s.has_pad_deadzone[0] = true, s.pad_deadzone[0] = 12;
                                   s.has_pad_device[1] = true, s.pad_device[1] = "Pad X";
                               }},
                      ReadCase{"deadzone_fills_the_others", "[controller]\ndeadzone = 5000\np3_deadzone = 100\n",
                               [](UserSettings& s) {
                                   // The all-players value is kept in its own field and also
                                   // copied to each player without a key of their own.
                                   s.has_deadzone = true, s.deadzone = 5000;
                                   // Filled slots get their flag too, so the record no longer
                                   // tells a copied value from one the file gave.
                                   s.has_pad_deadzone = {true, true, true, true, true};
                                   // Player 3 keeps 100 from p3_deadzone; the other four take
                                   // 5000.
                                   s.pad_deadzone = {5000, 5000, 100, 5000, 5000};
                               }},
                      ReadCase{"deadzone_out_of_range_fills_nobody", "[controller]\ndeadzone = 40000\n", kNothing},
                      ReadCase{"fast_boot_without_format_dropped", "[video]\nfast_boot = true\n",
                               [](UserSettings& s) { s.legacy_boot_keys_ignored = true, s.fast_boot = true; }},
                      ReadCase{"bios_hle_format_1_dropped", "settings_format = 1\n[video]\nbios_hle = false\n",
                               [](UserSettings& s) { s.settings_format = 1, s.legacy_boot_keys_ignored = true; }},
                      ReadCase{"format_out_of_range_is_no_format",
                               "settings_format = 1000\n[video]\nfast_boot = true\n",
                               [](UserSettings& s) { s.legacy_boot_keys_ignored = true, s.fast_boot = true; }},
                      ReadCase{"format_0_is_no_format", "settings_format = 0\n", kNothing},
                      ReadCase{"fast_boot_format_2_read",
                               "settings_format = 2\n[video]\nfast_boot = true\nbios_hle = true\n",
                               [](UserSettings& s) {
                                   // The two boot keys count here because the file declares format
                                   // 2. With no format, format 1 or an out-of-range 1000, their
                                   // has_ flags stay false and legacy_boot_keys_ignored is set
                                   // instead; the fast_boot rows still expect the value itself in
                                   // the record.
                                   s.settings_format = 2;
                                   s.has_fast_boot = true, s.fast_boot = true;
                                   s.has_bios_hle = true, s.bios_hle = true;
                               }},
                      ReadCase{"extra_integer_row_as_string_ignored", "[audio]\nbuffer_ms = \"200\"\n", kNothing},
                      ReadCase{"extra_integer_row", "[audio]\nbuffer_ms = 200\n",
                               [](UserSettings& s) { s.extra_settings["audio.buffer_ms"] = "200"; }},
                      ReadCase{"extra_out_of_range", "[audio]\nbuffer_ms = 29\n", kNothing},
                      ReadCase{"extra_floats_17_digits", "[video]\nbloom = 0.1\nsupersample = 2.0\n",
                               [](UserSettings& s) {
                                   // Extra settings are kept as text under "table.key". Seventeen
                                   // significant digits are enough to restore any double exactly,
                                   // which is why 0.1 shows its rounding error here.
                                   s.extra_settings["video.bloom"] = "0.10000000000000001";
                                   // Trailing zeros are dropped, so a float with a whole value
                                   // looks like an integer.
                                   s.extra_settings["video.supersample"] = "2";
                               }},
                      ReadCase{"extra_resolution_forms",
                               "[video]\ndynamic_resolution_min = 720\n[controller]\nselect_shortcuts = \"true\"\n",
                               [](UserSettings& s) { s.extra_settings["video.dynamic_resolution_min"] = "720"; }},
                      ReadCase{"extra_resolution_auto_refused", "[video]\ndynamic_resolution_min = \"auto\"\n",
                               kNothing},
                      ReadCase{"extra_words",
                               "[video]\nantialiasing_mode = \"fxaa\"\n[runtime]\nbios_hle_keep_intro = true\n",
                               [](UserSettings& s) {
                                   s.extra_settings["video.antialiasing_mode"] = "fxaa";
                                   // A real boolean becomes the text "true". The quoted "true"
                                   // given to select_shortcuts a few rows up has the wrong type
                                   // and is ignored.
                                   s.extra_settings["runtime.bios_hle_keep_intro"] = "true";
                               }},
                      // A name that should be a table but is not counts as absent; the
                      // rest of the file is still read.
                      ReadCase{"non_table_sections_ignored",
                               "video = 3\ncontroller = \"x\"\naudio = [1]\n[hotkeys]\nrewind_pad = 7\n",
                               [](UserSettings& s) { s.has_rewind_pad = true, s.rewind_pad = 7; }}));

TEST(UserSettingsReadFailure, AbsentFileIsDefaultsWithoutFlag) {
    TempDir dir;
    // Equality with a default record also means that neither parse_failed nor read_failed is set:
    // having no settings yet is a normal start.
    EXPECT_EQ(load_user_settings(dir / "missing.toml"), UserSettings{});
    EXPECT_EQ(load_user_settings(""), UserSettings{});
    // The link exists but its target does not, and that has to count as absent, not as unreadable.
    fs::create_symlink(dir / "nowhere.toml", dir / "dangling.toml");
    EXPECT_EQ(load_user_settings(dir / "dangling.toml"), UserSettings{});
}

TEST(UserSettingsReadFailure, UnparsableFileLosesEverythingButSaysSo) {
    // The expected record for each broken text: all defaults plus this one flag.
    UserSettings failed;
    failed.parse_failed = true;
    // Well-formed keys before the error are lost too.
    EXPECT_EQ(read_text("settings_format = 2\n[video]\nwindow_width = 800\nrenderer = \"vulkan\n"), failed);
    // TOML forbids defining a key twice, so the file is refused and neither width is taken.
    EXPECT_EQ(read_text("[video]\nwindow_width = 800\nwindow_width = 900\n"), failed);
    // A table header may not be repeated either, even when the table is empty.
    EXPECT_EQ(read_text("[video]\n[video]\n"), failed);
    EXPECT_EQ(read_text(std::string("[netplay]\nplayer_name = \"\xff\xfe\"\n")), failed);

    // What is no file at all fails too, and says what it is instead of a syntax error.
    TempDir dir;
    // Copied from the record above, so parse_failed stays set. read_failed comes on top and tells
    // something that cannot be read as a file from a file with bad content.
    UserSettings folder = failed;
    folder.read_failed = true;
    folder.read_error = "it is a folder, not a file";
    fs::create_directory(dir / "settings.toml");
    EXPECT_EQ(load_user_settings(dir / "settings.toml"), folder);
    // A pipe would block a plain read for good.
    UserSettings fifo = failed;
    // The same two flags as for the folder; the reason given is what differs.
    fifo.read_failed = true;
    fifo.read_error = "it is not a regular file";
    // ASSERT, because if the pipe were not created the load would find nothing there and return
    // plain defaults.
    ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
    EXPECT_EQ(load_user_settings(dir / "fifo.toml"), fifo);
}

// Numbers outside their key's range keep the defaults and are named, once each, for the
// start-up notice; numbers inside it and keys of other types are not.
TEST(UserSettingsReadFailure, OutOfRangeNumbersAreNamed) {
    TempDir dir;
    // Four keys, four outcomes to tell apart: two numbers out of range, one exactly on its limit
    // of 60, and one string where a number belongs. The last is dropped without a notice.
    write_file(dir / "settings.toml",
               "[video]\nwindow_width = 99999\n[controller]\ndeadzone = -1\n[tamboro_timing]\nextra_early = 60\n"
               "extra_late = \"5\"\n");
    std::vector<std::string> ignored;
    const UserSettings s = load_user_settings(dir / "settings.toml", &ignored);
    EXPECT_FALSE(s.parse_failed);
    EXPECT_FALSE(s.has_window_width);
    EXPECT_FALSE(s.has_deadzone);
    EXPECT_TRUE(s.has_tamboro_extra_early);
    // The list is compared whole, so the order, the count and the wording are all fixed. Keys are
    // named without their table.
    EXPECT_EQ(ignored, (std::vector<std::string>{"window_width = 99999 is outside 640..7680",
                                                 "deadzone = -1 is outside 0..32767"}));
    // Starts with a leftover entry to show that a load empties the caller's list even when it has
    // nothing to report.
    std::vector<std::string> none{"stale"};
    write_file(dir / "settings.toml", "[video]\nwindow_width = 800\n");
    (void)load_user_settings(dir / "settings.toml", &none);
    EXPECT_EQ(none, std::vector<std::string>{});
}

// ---- writing ------------------------------------------------------------

TEST(UserSettingsWrite, DefaultRecordIsHeaderFormatAndVideo) {
    // The [video] heading is written even with no keys under it, and a default record brings no
    // other table with it.
    EXPECT_EQ(written(UserSettings{}), kHeader + "[video]\n");
}

TEST(UserSettingsWrite, FullLayout) {
    // One exact comparison pins the order of tables, the order of keys within them, the blank
    // lines and the padding before each equals sign.
    UserSettings s;
    // Codes go out as words: renderer 2 becomes "vulkan", and vsync 2 further down becomes "vrr".
    s.has_renderer = true, s.renderer = 2;
    s.has_fov_scale = true, s.fov_scale = 1.25;
    s.has_vsync = true, s.vsync = 2;
    s.has_aspect_ratio = true, s.aspect_ratio_w = 16, s.aspect_ratio_h = 9;
    // The part before the dot picks the table. In [video] extras follow the fixed keys, without
    // their padding, while in [controller] anti_deadzone comes ahead of the player keys.
    s.extra_settings["video.bloom"] = "0.5";
    s.extra_settings["runtime.bios_hle_keep_intro"] = "true";
    s.extra_settings["audio.buffer_ms"] = "90";
    s.extra_settings["controller.anti_deadzone"] = "10";
    s.has_rewind_pad = true, s.rewind_pad = 1272;
    // Only the flag is set; the toggle field keeps its default, and the file gets "hold".
    s.has_fast_forward_mode = true;
    s.has_skip_launcher = true, s.skip_launcher = true;
    s.has_player_name = true, s.player_name = "Ana";
    s.has_bios_path = true, s.bios_path = "bios/x.bin";
    s.has_disc_selected = true, s.disc_selected = 2;
    // What decides is the flag, not the value: a false that was set on purpose is written as
    // false.
    s.has_memcard_enable2 = true, s.memcard_enable2 = false;
    s.has_pad_device[0] = true, s.pad_device[0] = "keyboard";
    // Slot 0 is written as p1_mode, and code 2 as "digital".
    s.has_pad_mode[0] = true, s.pad_mode[0] = 2;
    s.has_multitap = true, s.multitap = false;
    // Sensitivity has a fixed three decimals, so 1.0 gives 1.000, unlike fov_scale, which uses the
    // shortest form.
    s.has_mouse_sensitivity = true, s.mouse_sensitivity = 1.0;
    s.has_language = true, s.language = "fr";
    s.has_tamboro_extra_early = true, s.tamboro_extra_early = 3;
    EXPECT_EQ(written(s), kHeader +
                              "[video]\n"
                              "renderer          = \"vulkan\"\n"
                              "fov_scale         = 1.25\n"
                              "vsync             = \"vrr\"\n"
                              "aspect_ratio      = \"16:9\"\n"
                              "bloom = 0.5\n"
                              "\n[runtime]\nbios_hle_keep_intro = true\n"
                              "\n[audio]\nbuffer_ms = 90\n"
                              "\n[hotkeys]\nrewind_pad = 1272\nfast_forward_mode = \"hold\"\n"
                              "\n[launcher]\nskip_launcher = true\n"
                              "\n[netplay]\nplayer_name = \"Ana\"\n"
                              "\n[bios]\npath = \"bios/x.bin\"\n"
                              "\n[disc]\nselected = 2\n"
                              "\n[memcard]\nenable2 = false\n"
                              "\n[controller]\nanti_deadzone = 10\np1_device = \"keyboard\"\np1_mode   = \"digital\"\n"
                              "multitap  = false\nmouse_sensitivity = 1.000\n"
                              "\n[localization]\nlanguage = \"fr\"\n"
                              "\n[tamboro_timing]\nextra_early = 3\n");
}

// A record and lines its file must and must not hold.
struct WriteCase {
    const char* name;
    std::function<void(UserSettings&)> set;
    // Matched as complete lines, padding included.
    std::vector<std::string> has;
    // Matched as substrings anywhere in the file. The invalid_extra_keeps_only_header row uses
    // both lists: the [runtime] heading must be there, while the name of its rejected key must not
    // appear at all.
    std::vector<std::string> lacks;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class UserSettingsWriteLines : public ::testing::TestWithParam<WriteCase> {};

TEST_P(UserSettingsWriteLines, Writes) {
    const WriteCase& c = GetParam();
    UserSettings s;
    c.set(s);
    const std::string text = written(s);
    // The newlines on both sides keep "fast_forward_speed = 5" from matching a line that goes on,
    // such as one ending in 5.5.
    for (const std::string& line : c.has)
        EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
    for (const std::string& part : c.lacks) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The writer repairs what the reader would ignore. Speeds are rounded to a tenth and held to 1..5,
// so 7 is written as 5 and 0.2 as 1, and a NaN becomes 4. fov_scale gets no such limit: 1e-6 goes
// out as 1e-06, and a whole 1 has no decimal point, a form the reader takes as a number too.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsWriteLines,
    ::testing::Values(
        WriteCase{"fov_whole",
                  [](UserSettings& s) { s.has_fov_scale = true, s.fov_scale = 1.0; },
                  {"fov_scale         = 1"},
                  {}},
        WriteCase{"fov_tiny",
                  [](UserSettings& s) { s.has_fov_scale = true, s.fov_scale = 1e-6; },
                  {"fov_scale         = 1e-06"},
                  {}},
        // Stored as read; start-up ignores it. It must not break the file.
        WriteCase{"fov_not_finite",
                  [](UserSettings& s) {
                      // TOML has its own spellings for infinities and NaN, and with them the file
                      // still parses.
                      s.has_fov_scale = true, s.fov_scale = -std::numeric_limits<double>::infinity();
                      // Negating a NaN flips its sign bit, which is why the expected text is -nan.
                      // The usual three decimals do not apply to it.
                      s.has_mouse_sensitivity = true, s.mouse_sensitivity = -kNaN;
                  },
                  {"fov_scale         = -inf", "mouse_sensitivity = -nan"},
                  {}},
        WriteCase{"ff_speed_nearest_tenth",
                  [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 2.26; },
                  {"fast_forward_speed = 2.3"},
                  {}},
        WriteCase{"ff_speed_clamped_high",
                  [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 7; },
                  {"fast_forward_speed = 5"},
                  {}},
        WriteCase{"ff_speed_clamped_low",
                  [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 0.2; },
                  {"fast_forward_speed = 1"},
                  {}},
        WriteCase{"ff_speed_not_a_number",
                  [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = kNaN; },
                  {"fast_forward_speed = 4"},
                  {}},
        WriteCase{"unknown_codes_fall_back",
                  [](UserSettings& s) {
                      // A code without a word of its own still yields a valid line: renderer 9
                      // falls back to "software".
                      s.has_renderer = true, s.renderer = 9;
                      // -5 is written with the word for -1, "adaptive", whereas the unknown
                      // positive code 3 in the next row becomes "on".
                      s.has_vsync = true, s.vsync = -5;
                      // Slot 4 is player 5, and an unknown mode falls back to "analog", as an
                      // unknown mode word does on reading.
                      s.has_pad_mode[4] = true, s.pad_mode[4] = 42;
                  },
                  {"renderer          = \"software\"", "vsync             = \"adaptive\"", "p5_mode   = \"analog\""},
                  {}},
        WriteCase{"vsync_other_code_is_on",
                  [](UserSettings& s) { s.has_vsync = true, s.vsync = 3; },
                  {"vsync             = \"on\""},
                  {}},
        WriteCase{"turbo_never_written",
                  [](UserSettings& s) { s.has_turbo_loads = true, s.turbo_loads = true; },
                  {},
                  {"turbo"}},
        WriteCase{"empty_name_no_netplay_table", [](UserSettings& s) { s.has_player_name = true; }, {}, {"[netplay]"}},
        WriteCase{"player_1_deadzone_wins",
                  [](UserSettings& s) {
                      // Player 1's value goes out twice, as p1_deadzone and as the all-players
                      // key, so 5000 appears nowhere in the file.
                      s.has_deadzone = true, s.deadzone = 5000;
                      s.has_pad_deadzone[0] = true, s.pad_deadzone[0] = 100;
                  },
                  {"p1_deadzone = 100", "deadzone  = 100"},
                  {"5000"}},
        WriteCase{"all_players_deadzone_alone",
                  [](UserSettings& s) { s.has_deadzone = true, s.deadzone = 5000; },
                  {"[controller]", "deadzone  = 5000"},
                  {"p1_deadzone"}},
        WriteCase{"invalid_extra_keeps_only_header",
                  [](UserSettings& s) { s.extra_settings["runtime.bios_hle_keep_intro"] = "yes"; },
                  {"[runtime]"},
                  {"bios_hle_keep_intro"}},
        WriteCase{"unknown_extra_id_not_written",
                  [](UserSettings& s) { s.extra_settings["video.sparkle"] = "1"; },
                  {},
                  {"sparkle"}},
        // strtod accepts forms that TOML does not; they go out in TOML's own.
        WriteCase{
            "extra_numbers_in_toml_form",
            [](UserSettings& s) {
                // TOML requires a digit on both sides of the decimal point, so ".5" has to become
                // 0.5 and "2." becomes 2.
                s.extra_settings["video.bloom"] = ".5";
                s.extra_settings["video.supersample"] = "2.";
                // strtod reads this as hexadecimal, hence 16 in the file.
                s.extra_settings["video.anisotropic_filtering"] = "0x10";
                // The sign of a negative zero is dropped.
                s.extra_settings["video.pgxp_tolerance"] = "-0";
                // An integer setting given with an exponent comes out as plain digits, 100.
                s.extra_settings["audio.buffer_ms"] = "1e2";
            },
            {"bloom = 0.5", "supersample = 2", "anisotropic_filtering = 16", "pgxp_tolerance = 0", "buffer_ms = 100"},
            {}},
        WriteCase{"quoted_extras",
                  [](UserSettings& s) {
                      // As a value this is C:\fx\"crt".pfx. The writer doubles each backslash and
                      // puts one before each quote, and the expected line below escapes that
                      // result once more for C++.
                      s.extra_settings["video.post_shader"] = "C:\\fx\\\"crt\".pfx";
                      // A size given as a word has to be quoted in the file.
                      s.extra_settings["video.dynamic_resolution_min"] = "4K";
                  },
                  {"post_shader = \"C:\\\\fx\\\\\\\"crt\\\".pfx\"", "dynamic_resolution_min = \"4K\""},
                  {}}));

TEST(UserSettingsWrite, LegacyAndRetiredKeysAreNotWrittenBack) {
    // No format line, so fast_boot is a legacy key here, and p2_analog is the older way to give a
    // player's mode. Where both exist p2_mode wins: "negcon" gives 3, and even an unknown word
    // gives 1 instead of the 2 that p2_analog = false stands for.
    const UserSettings legacy = read_text("[video]\nfast_boot = true\n[controller]\np2_analog = false\n");
    ASSERT_TRUE(legacy.legacy_boot_keys_ignored);
    const std::string text = written(legacy);
    // The record still holds fast_boot = true but not its has_ flag, and the writer goes by the
    // flag.
    EXPECT_EQ(text.find("fast_boot"), std::string::npos) << text;
    EXPECT_EQ(text.find("p2_analog"), std::string::npos) << text;
    // The choice survives under the current key: false became mode 2, which is written as
    // "digital".
    EXPECT_NE(text.find("\np2_mode   = \"digital\"\n"), std::string::npos) << text;
    // Position 0 ties the match to the start of the file, so a file that had no format now
    // declares format 2.
    EXPECT_EQ(text.rfind(kHeader, 0), 0u);
}

// ---- round trip -----------------------------------------------------------

struct TripCase {
    const char* name;
    // Sets fields the way the program would. Where the stored form differs, the next member says
    // how: ff_speed_rounded sets 2.26 here and expects 2.3 back.
    std::function<void(UserSettings&)> set;
    // What reading back changes on purpose (rounding); nothing else may change.
    std::function<void(UserSettings&)> after = [](UserSettings&) {};
};

void PrintTo(const TripCase& c, std::ostream* os) { *os << c.name; }

class UserSettingsRoundTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(UserSettingsRoundTrip, ReadsBackWhatWasWritten) {
    const TripCase& c = GetParam();
    UserSettings s;
    c.set(s);
    TempDir dir;
    // ASSERT, since comparing after a failed save would only add a second, misleading failure.
    ASSERT_TRUE(save_user_settings(dir / "settings.toml", s));
    // The expectation starts as a copy of the input, so a field that the writer forgets or the
    // reader drops shows up as a difference.
    UserSettings want = s;
    // The header stamps the current format whatever the record had.
    want.settings_format = 2;
    // Runs last so that a case can override anything set above, the format included.
    c.after(want);
    EXPECT_EQ(load_user_settings(dir / "settings.toml"), want) << read_file(dir / "settings.toml");
}

// Texts that once could end a value early and smuggle in keys of their own.
const std::string kNasty = "a \"quoted\" C:\\dir\\ \\\" end\nline2\r\n[video]\nrenderer = \"vulkan\"\t\x01\x1f\x7f é 🎮";

// Every value has to be one the reader accepts and the writer does not reshape, unless the case
// brings a correction of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsRoundTrip,
    ::testing::Values(TripCase{"default", [](UserSettings&) {}},
                      TripCase{"every_fixed_field",
                               [](UserSettings& s) {
                                   // turbo_loads is left out because the writer never stores it,
                                   // so it could not come back.
                                   s.has_renderer = true, s.renderer = 0;
                                   s.has_window_width = true, s.window_width = 1920;
                                   s.has_fov_scale = true, s.fov_scale = 1.5;
                                   s.has_auto_skip_fmv = true, s.auto_skip_fmv = true;
                                   // Both boot keys come back only because the header declares
                                   // format 2; under an older format they would be dropped as
                                   // legacy.
                                   s.has_fast_boot = true, s.fast_boot = true;
                                   s.has_bios_hle = true, s.bios_hle = false;
                                   s.has_fullscreen = true, s.fullscreen = 2;
                                   s.has_low_latency_input = true, s.low_latency_input = false;
                                   s.has_render_thread = true, s.render_thread = true;
                                   s.has_present_thread = true, s.present_thread = true;
                                   s.has_frame_generation = true, s.frame_generation = true;
                                   s.has_vsync = true, s.vsync = -1;
                                   s.has_frame_interpolation = true, s.frame_interpolation = true;
                                   s.has_frame_interpolation_fps = true, s.frame_interpolation_fps = 144;
                                   s.has_skip_launcher = true, s.skip_launcher = true;
                                   s.has_player_name = true, s.player_name = "Ana";
                                   s.has_lobby_url = true, s.lobby_url = "wss://lobby.example/x?a=1";
                                   s.has_aspect_ratio = true, s.aspect_ratio_w = 21, s.aspect_ratio_h = 9;
                                   s.has_adaptive_view = true, s.adaptive_view = true;
                                   // 0 is a usable pad code, so a reader that took it for "not
                                   // set" would fail here.
                                   s.has_rewind_pad = true, s.rewind_pad = 0;
                                   // The highest code the reader accepts; 2098152 would be
                                   // ignored.
                                   s.has_save_state_menu_pad = true, s.save_state_menu_pad = 2098151;
                                   s.has_fast_forward_pad = true, s.fast_forward_pad = 77;
                                   // Already a whole tenth, so rounding leaves it alone.
                                   s.has_fast_forward_speed = true, s.fast_forward_speed = 2.5;
                                   s.has_fast_forward_mode = true, s.fast_forward_toggle = true;
                                   s.has_fast_forward_toggle_pad = true, s.fast_forward_toggle_pad = 1528;
                                   // A relative path is written as it is, and disc_path below
                                   // stays absolute because it lies outside the settings folder.
                                   s.has_bios_path = true, s.bios_path = "bios/scph1001.bin";
                                   s.has_disc_path = true, s.disc_path = "/games/gcs/disc1.cue";
                                   s.has_disc_selected = true, s.disc_selected = 3;
                                   s.has_memcard_dir = true, s.memcard_dir = "cards";
                                   s.has_memcard_card1 = true, s.memcard_card1 = "/cards/a.mcd";
                                   s.has_memcard_card2 = true, s.memcard_card2 = "b.mcd";
                                   s.has_memcard_enable1 = true, s.memcard_enable1 = false;
                                   s.has_memcard_enable2 = true, s.memcard_enable2 = true;
                                   // Slots without a flag are not written and come back as
                                   // defaults, so their values here must equal the defaults:
                                   // "none" for player 3's device, and mode 1 for player 4 below.
                                   s.has_pad_device = {true, true, false, true, true};
                                   s.pad_device = {"mouse", "Xbox Wireless Controller", "none", "guncon", "none"};
                                   s.has_pad_mode = {true, true, true, false, true};
                                   s.pad_mode = {2, 3, 1, 1, 2};
                                   s.has_pad_deadzone = {true, true, true, true, true};
                                   // 0 and 32767 are the limits of the range. All five players
                                   // have a value of their own because player 1's is also written
                                   // as the all-players key, which would otherwise fill the gaps
                                   // on reading.
                                   s.pad_deadzone = {0, 32767, 3277, 10, 3277};
                                   s.has_multitap = true, s.multitap = false;
                                   s.has_multitap_analog = true, s.multitap_analog = false;
                                   s.has_jogcon_force_feedback = true, s.jogcon_force_feedback = true;
                                   // Fits in the three decimals the writer keeps; a value with
                                   // more would come back changed.
                                   s.has_mouse_sensitivity = true, s.mouse_sensitivity = 2.25;
                                   s.has_mouse_capture = true, s.mouse_capture = false;
                                   s.has_language = true, s.language = "pt-BR";
                                   s.has_tamboro_mode = true, s.tamboro_mode = "custom";
                                   s.has_tamboro_extra_early = true, s.tamboro_extra_early = 60;
                                   s.has_tamboro_extra_late = true, s.tamboro_extra_late = 1;
                               },
                               // Player 1's dead zone is also stored as the all-players key.
                               [](UserSettings& s) { s.has_deadzone = true, s.deadzone = 0; }},
                      TripCase{"all_players_deadzone",
                               [](UserSettings& s) {
                                   // No correction is needed here, unlike in the case above:
                                   // player 1 already has the all-players value, so writing one as
                                   // the other changes nothing.
                                   s.has_deadzone = true, s.deadzone = 5000;
                                   s.has_pad_deadzone = {true, true, true, true, true};
                                   s.pad_deadzone = {5000, 5000, 100, 5000, 5000};
                               }},
                      TripCase{"every_extra_row",
                               [](UserSettings& s) {
                                   // Numbers must be in the spelling the reader produces. Bloom
                                   // given as "0.1" would come back as "0.10000000000000001" and
                                   // fail the comparison.
                                   s.extra_settings = {
                                       {"video.antialiasing_mode", "fxaa_hq"},
                                       {"video.bloom", "0.10000000000000001"},
                                       {"video.post_shader", "shaders/crt.pfx"},
                                       {"video.supersample", "2.5"},
                                       {"video.pgxp_tolerance", "-1"},
                                       {"video.pgxp_position_fallback", "false"},
                                       {"video.pgxp_preserve_projection", "true"},
                                       {"video.pgxp_depth_buffer", "true"},
                                       {"video.fmv_chroma_smoothing", "false"},
                                       {"video.fmv_crop_to_picture", "true"},
                                       {"video.texture_lod", "mipmap"},
                                       {"video.anisotropic_filtering", "16"},
                                       {"video.accurate_blending", "false"},
                                       {"video.dithering", "fine"},
                                       {"video.pgxp_color_correction", "true"},
                                       {"video.pgxp_seam", "wide"},
                                       {"video.pgxp_depth_threshold", "1000000000000"},
                                       {"video.texture_window_batching", "true"},
                                       {"video.frame_generation_method", "reprojection"},
                                       {"video.dynamic_resolution_min", "1080p"},
                                       {"video.match_display_max_lines", "240"},
                                       {"video.supersample_disable_at_lines", "0"},
                                       {"video.geometry_correction", "true"},
                                       {"video.perspective_texturing", "false"},
                                       {"runtime.bios_hle_keep_intro", "true"},
                                       {"audio.buffer_ms", "500"},
                                       {"controller.anti_deadzone", "32767"},
                                       {"controller.experimental_jogcon_force_feedback_invert", "true"},
                                       {"controller.select_shortcuts", "false"},
                                   };
                               }},
                      TripCase{"extra_in_other_spelling",
                               [](UserSettings& s) {
                                   // Written as a number and not as the given text, so the
                                   // trailing zero is lost and "1.5" comes back.
                                   s.extra_settings["video.bloom"] = "1.50";
                                   // A bare number is a valid form of this setting next to words
                                   // such as "1080p", and it keeps its spelling.
                                   s.extra_settings["video.dynamic_resolution_min"] = "720";
                               },
                               [](UserSettings& s) { s.extra_settings["video.bloom"] = "1.5"; }},
                      TripCase{"ff_speed_rounded",
                               [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 2.26; },
                               [](UserSettings& s) { s.fast_forward_speed = 2.3; }},
                      TripCase{"ff_speed_half_up",
                               [](UserSettings& s) { s.has_fast_forward_speed = true, s.fast_forward_speed = 3.45; },
                               [](UserSettings& s) { s.fast_forward_speed = 3.5; }},
                      TripCase{"escapes_in_every_free_text",
                               [](UserSettings& s) {
                                   // Quotes, backslashes, line breaks, a table header, control
                                   // characters up to DEL and multi-byte characters, all in one
                                   // value.
                                   s.has_player_name = true, s.player_name = kNasty;
                                   // Written raw, this would end the string early and open a
                                   // [bios] table with a path of its own.
                                   s.has_lobby_url = true, s.lobby_url = "\"]\n[bios]\npath = \"/evil.bin";
                                   // A lone backslash at the end would escape the closing quote if
                                   // it were not doubled.
                                   s.has_language = true, s.language = "x\\";
                                   s.has_bios_path = true, s.bios_path = "bios/" + kNasty;
                                   s.has_disc_path = true, s.disc_path = "d\\\"isc\n.cue";
                                   s.has_memcard_dir = true, s.memcard_dir = "c\"a\"rds";
                                   // Device names come from the hardware and can hold any
                                   // character, so they need the same escaping as typed text.
                                   s.has_pad_device[2] = true, s.pad_device[2] = "Pad \"8BitDo\"\\\nv2";
                                   // Extra settings go through the writer separately from the
                                   // fixed fields, so their quoting is tried as well.
                                   s.extra_settings["video.post_shader"] = "fx\\\"a\"\t\x01.pfx";
                               }},
                      TripCase{"escapes_with_nul_byte", [](UserSettings& s) {
                                   // The length is given because the constructor would otherwise
                                   // stop at the NUL. TOML allows that byte in a string only as an
                                   // escape.
                                   s.has_player_name = true, s.player_name = std::string("a\0b", 3);
                               }}));

TEST(UserSettingsRoundTrip, InjectedTextStaysInsideItsValue) {
    UserSettings s;
    s.has_player_name = true;
    // The closing # would comment out the writer's own final quote, so without escaping the file
    // would still parse. That is why the checks look at has_bios_path and has_renderer and not
    // just at parse_failed.
    s.player_name = "x\"\nrenderer = \"vulkan\"\n[bios]\npath = \"/evil.bin\"\n#";
    TempDir dir;
    ASSERT_TRUE(save_user_settings(dir / "settings.toml", s));
    const UserSettings back = load_user_settings(dir / "settings.toml");
    EXPECT_FALSE(back.parse_failed);
    EXPECT_FALSE(back.has_renderer);
    EXPECT_FALSE(back.has_bios_path);
    EXPECT_EQ(back.player_name, s.player_name);
}

// TOML can only hold UTF-8; a path that is not is left out rather than
// making the whole file unreadable, and the save says it was incomplete.
TEST(UserSettingsRoundTrip, NonUtf8PathIsLeftOutAndReported) {
    UserSettings s;
    // FF and FE occur in no UTF-8 text, though a Linux file name may contain them.
    s.has_disc_path = true, s.disc_path = std::string("/games/\xff\xfe.cue");
    s.has_window_width = true, s.window_width = 1024;
    TempDir dir;
    // False does not mean that nothing was written: the file is there, with every setting except
    // this path, as the width below shows.
    EXPECT_FALSE(save_user_settings(dir / "settings.toml", s));
    const UserSettings back = load_user_settings(dir / "settings.toml");
    EXPECT_FALSE(back.parse_failed);
    EXPECT_FALSE(back.has_disc_path);
    EXPECT_TRUE(back.has_window_width);
}

// ---- relative paths ---------------------------------------------------------

struct RelCase {
    const char* name;
    std::string p; // "{R}" is the install root
    // The folder the result is relative to; empty means there is none, and the path comes back
    // unchanged.
    std::string folder;
    // Empty means no install root, and then everything outside the folder stays absolute.
    std::string root;
    std::string want;
};

void PrintTo(const RelCase& c, std::ostream* os) { *os << c.name; }

class UserSettingsRelativePath : public ::testing::TestWithParam<RelCase> {};

// Replaces the first {R} only, which is enough as no string in the table has two. Text without it
// passes through, so "cards" stays relative.
std::string expand(const std::string& s, const fs::path& r) {
    std::string out = s;
    const auto at = out.find("{R}");
    if (at != std::string::npos) out.replace(at, 3, r.string());
    return out;
}

TEST_P(UserSettingsRelativePath, Stores) {
    const RelCase& c = GetParam();
    TempDir r;
    // These folders really exist, while {R}/A/new in the second row does not; a path has to be
    // made relative before its target is created.
    fs::create_directories(r / "A" / "bios");
    fs::create_directories(r / "cards");
    EXPECT_EQ(relative_to_folder(expand(c.p, r.path()), expand(c.folder, r.path()), expand(c.root, r.path())),
              expand(c.want, r.path()));
}

// A path inside the folder becomes relative. One outside it gets a "../" form only if a root is
// given, the path lies under that root and the root is the folder's direct parent: from {R}/A the
// cards become "../cards", but from {R}/A/bios they keep the full path. A path that is already
// relative, or empty, is returned as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSettingsRelativePath,
    ::testing::Values(RelCase{"inside_folder", "{R}/A/bios/x.bin", "{R}/A", "", "bios/x.bin"},
                      RelCase{"inside_not_yet_existing", "{R}/A/new/y.mcd", "{R}/A", "{R}", "new/y.mcd"},
                      RelCase{"folder_itself", "{R}/A", "{R}/A", "", "."},
                      RelCase{"outside_without_root", "{R}/cards", "{R}/A", "", "{R}/cards"},
                      RelCase{"beside_folder_under_root", "{R}/cards", "{R}/A", "{R}", "../cards"},
                      RelCase{"dotdot_in_path_resolved", "{R}/A/../cards/c1.mcd", "{R}/A", "{R}", "../cards/c1.mcd"},
                      RelCase{"root_not_the_parent", "{R}/cards", "{R}/A/bios", "{R}", "{R}/cards"},
                      RelCase{"outside_root", "/elsewhere/cards", "{R}/A", "{R}", "/elsewhere/cards"},
                      RelCase{"already_relative", "cards", "{R}/A", "{R}", "cards"},
                      RelCase{"no_folder", "{R}/A/x", "", "{R}", "{R}/A/x"},
                      RelCase{"empty_path", "", "{R}/A", "{R}", ""}));

TEST(UserSettingsRelativePath, OnlyMemoryCardsUseTheInstallRoot) {
    TempDir r;
    fs::create_directories(r / "A");
    fs::create_directories(r / "cards");
    // The root is shared by the whole process and not part of the record, so it has to be set
    // before the save and cleared for the tests that follow.
    set_user_settings_install_root(r.path());
    UserSettings s;
    s.has_memcard_dir = true, s.memcard_dir = r / "cards";
    s.has_memcard_card1 = true, s.memcard_card1 = r / "cards" / "c1.mcd";
    // Beside the settings folder and under the root, just like the cards, and still expected as an
    // absolute path.
    s.has_bios_path = true, s.bios_path = r / "bios" / "x.bin";
    // Lies below the settings folder, so it becomes relative without any help from the root.
    s.has_disc_path = true, s.disc_path = r / "A" / "discs" / "d.cue";
    // The result is kept and asserted only after the root is cleared, because a failing ASSERT
    // returns at once and would leave the root set.
    const bool ok = save_user_settings(r / "A" / "settings.toml", s);
    set_user_settings_install_root({});
    ASSERT_TRUE(ok);
    const std::string text = read_file(r / "A" / "settings.toml");
    EXPECT_NE(text.find("\ndir     = \"../cards\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncard1   = \"../cards/c1.mcd\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[bios]\npath = \"" + (r / "bios" / "x.bin").string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[disc]\npath = \"discs/d.cue\"\n"), std::string::npos) << text;

    // Without the root the same folder keeps its absolute path.
    TempDir other;
    // Folder A does not exist here; the save creates it.
    ASSERT_TRUE(save_user_settings(other / "A" / "settings.toml", s));
    EXPECT_NE(read_file(other / "A" / "settings.toml").find("\ndir     = \"" + (r / "cards").string() + "\"\n"),
              std::string::npos);
}

// ---- replacing the file -----------------------------------------------------

TEST(UserSettingsSave, ReplacesWholeAndKeepsMode) {
    TempDir dir;
    const fs::path path = dir / "settings.toml";
    // Neither the old width nor the comment may survive: a save writes the record afresh and does
    // not merge it into the existing text.
    write_file(path, "[video]\nwindow_width = 800\n# hand-written comment\n");
    // Narrower than the mode a new file gets under a common umask, so a replacement that did not
    // copy the mode would be noticed.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    UserSettings s;
    s.has_window_width = true, s.window_width = 1024;
    ASSERT_TRUE(save_user_settings(path, s));
    EXPECT_EQ(read_file(path), kHeader + "[video]\nwindow_width      = 1024\n");
    // The mask limits the comparison to the read, write and execute bits.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Only settings.toml itself is left, with no temporary or backup file next to it.
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(UserSettingsSave, CreatesMissingFoldersAndFollowsSymlink) {
    TempDir dir;
    UserSettings s;
    // Neither folder exists yet, so the save has to create both levels.
    ASSERT_TRUE(save_user_settings(dir / "a" / "b" / "settings.toml", s));
    EXPECT_EQ(read_file(dir / "a" / "b" / "settings.toml"), kHeader + "[video]\n");

    // Replacing a file by renaming a new one over the link would turn the link into a regular file
    // and leave the target stale, so both ends are checked.
    fs::create_symlink(dir / "a" / "b" / "settings.toml", dir / "link.toml");
    s.has_language = true, s.language = "de";
    ASSERT_TRUE(save_user_settings(dir / "link.toml", s));
    EXPECT_TRUE(fs::is_symlink(dir / "link.toml"));
    EXPECT_TRUE(load_user_settings(dir / "a" / "b" / "settings.toml").has_language);
}

TEST(UserSettingsSave, UnwritablePlaceFailsAndLeavesNothing) {
    TempDir dir;
    // A regular file standing where a folder is needed fails for every user, while a read-only
    // folder would not stop root.
    write_file(dir / "file", "x");
    EXPECT_FALSE(save_user_settings(dir / "file" / "settings.toml", UserSettings{}));
    // On reading, an empty path means defaults; on saving it is an error.
    EXPECT_FALSE(save_user_settings("", UserSettings{}));
    EXPECT_EQ(read_file(dir / "file"), "x");
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A write that fails partway (here the file-size limit, as a full disc
// would) must leave the previous file exactly as it was.
TEST(UserSettingsSave, FailureMidWriteKeepsOldFile) {
    TempDir dir;
    const fs::path path = dir / "settings.toml";
    const std::string old = "settings_format = 2\n[video]\nwindow_width = 800\n";
    write_file(path, old);
    UserSettings s;
    // With 4,000 bytes in one value the output is well past the 1,024-byte limit below, so the
    // write fails after it has begun.
    s.has_player_name = true, s.player_name = std::string(4000, 'n');

    // The limit applies to a whole process, and a lowered hard limit cannot normally be raised
    // again, so the save runs in a child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child passes the result of the save back as its exit code. It leaves through _exit so
    // that it never goes on into the parent's remaining tests or exit handlers.
    if (pid == 0) {
        // By default this signal kills the process at the limit. Once it is ignored, the write
        // returns an error instead, and that is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ::_exit(save_user_settings(path, s) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Separates a child that ended by itself from one killed by a signal, whose exit code would
    // mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a failed write was reported as saved";
    EXPECT_EQ(read_file(path), old);
    // The partly written file must be gone as well.
    EXPECT_EQ(entries(dir.path()), 1u);
}

} // namespace
