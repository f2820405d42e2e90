// One row per rule: a small game.toml and the message it must be refused
// with, or the values it must give.
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "game_toml_rows.h"

namespace {

using config_test::TempDir;
using VAVAdadizV4::GameConfig;
using VAVAdadizV4::RuntimeConfig;

using namespace config_test;

// Shorthand for a check on the runtime record only.
Row rt(std::string name, std::string body, std::function<void(const RuntimeConfig&)> check) {
    // The check is captured by copy because the returned row outlives this call, so a reference to
    // the parameter would dangle by the time the test runs. The wrapper hands on only g.runtime; a
    // check that also needs project_root or the program fields has to use val directly, as
    // post_shader_relative does.
    return val(std::move(name), std::move(body), [check](const GameConfig& g) { check(g.runtime); });
}

// The accepted forms share one integer. A plain line count is stored as itself, so "4K", "02160"
// and 2160 all give 2160. Nx is stored as -(100 + N), so 3x gives -103 and 32X gives -132. Native
// is 1, display is -1 and auto is -2. That is why a bare 1 or -1 must be refused: stored as they
// stand, they would read as native and display. 8640 is the largest line count taken.
const std::string kRes =
    "[video] internal_resolution must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, auto, or a "
    "number of lines";
// Same list as above without "auto", which dynres_min_auto expects to be refused for the lower
// bound. "Display" is still accepted there and stored as -1, the same code internal_resolution
// uses.
const std::string kDynRes =
    "[video] dynamic_resolution_min must be 1x..32x, native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
    "of lines";
// Ends in a colon and a blank because each row appends the refused text exactly as written. The
// blank in "16:9 " therefore has to show up in the message, which is what tells that refusal from
// a valid 16:9.
const std::string kAspect =
    "[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 (e.g. \"4:3\", \"16:9\"): ";
// A prefix too, but what follows depends on the value. A non-negative one is printed as eight hex
// digits, so 0x8000 becomes 0x00008000, while a negative one is printed in decimal, as in -5.
const std::string kFloor =
    "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
// Common start of the gate refusals. It must stay above kGateAlign, which is built from it when
// the file's globals are initialised in order of definition.
const std::string kGate = "[timing] guest_cycle_scale_gate: ";
// One message serves three faults, so the rows are needed to tell them apart: 0x1002 with size 4
// is not a multiple of its size, 0x800000 lies outside main RAM, and size 3 is not a permitted
// width even at the well aligned 0x1000.
const std::string kGateAlign = kGate + "addr must be an aligned main-RAM address and size 1, 2 or 4";
// Names no key, so p1_mode and default_mode can share it. The word is matched without regard to
// case, as "Hybrid" and "hybrid" both end here. It has a refusal of its own because other unknown
// pad words are not refused at all (see pad_mode_words).
const std::string kHybrid =
    "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml value. "
    "Use \"analog\" or \"digital\" here.";

// Rows whose helper starts with raw_ spell out the program table themselves, or leave it out on
// purpose. The others give only the tables under test, and would be refused like no_game_table if
// nothing supplied the rest. The toml_err rows expect the toml library's own wording, so they
// depend on its messages. Where a body holds two mistakes the row also pins the order of checks:
// first_bad_value_in_read_order_wins has a bad bloom written first, yet the [runtime] port is the
// one reported.
std::vector<Row> rows() {
    std::vector<Row> r = {
        // ---- program table
        raw_msg("no_game_table", "[video]\nvsync = \"on\"\n", "{path}: missing [game] (or [program]) block"),
        raw_msg("no_exe_or_rom", "[game]\nname = \"T\"\n", "{path}: [game] missing 'exe' or 'rom' field"),
        raw_msg("no_load_address_no_header", "[game]\nname = \"T\"\nexe = \"absent.exe\"\n",
                "game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header"),
        raw_msg("no_text_size_no_header", "[game]\nname = \"T\"\nexe = \"absent.exe\"\nload_address = \"80010000\"\n",
                "game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header"),
        raw_toml_err("name_missing", "[game]\nexe = \"game.exe\"\n", "key \"name\" not found"),
        raw_toml_err("game_not_a_table", "game = 3\n", "toml::value::contains(key): "),
        raw_toml_err("load_address_as_integer", "[game]\nname = \"T\"\nexe = \"g.exe\"\nload_address = 0x80010000\n",
                     "bad_cast to string"),
        raw_msg("hex_empty", "[game]\nname = \"T\"\nexe = \"g.exe\"\nload_address = \"\"\n",
                "config field 'game.load_address': expected hex string, got '' (no hexadecimal digits)"),
        raw_msg("hex_starts_with_letter", "[game]\nname = \"T\"\nexe = \"g.exe\"\nload_address = \"zz80\"\n",
                "config field 'game.load_address': expected hex string, got 'zz80' (no hexadecimal digits)"),
        raw_msg("hex_beyond_64_bits",
                "[game]\nname = \"T\"\nexe = \"g.exe\"\nentry_pc = \"1FFFFFFFFFFFFFFFF\"\n"
                "load_address = \"0\"\ntext_size = \"0\"\nstack_base = \"0\"\n",
                "config field 'game.entry_pc': expected hex string, got '1FFFFFFFFFFFFFFFF' (value does not fit in "
                "64 bits)"),
        raw_val("hex_forms",
                "[ravedailer]\nseeds = \"s\"\n[game]\nname = \"T\"\nexe = \"g.exe\"\nload_address = "
                "\"0x80010000\"\nentry_pc = \"  80010000zz\"\n"
                "text_size = \"1FFFFFFFF\"\nstack_base = \"-1\"\n",
                [](const GameConfig& g) {
                    // The "0x" prefix is optional: this value and the bare "80010000" used in
                    // other rows read the same.
                    EXPECT_EQ(g.load_address, 0x80010000u);
                    // Leading blanks are skipped and reading stops at the first character that is
                    // not a hex digit, so the trailing "zz" is dropped. At least one digit must
                    // come first, which is why "zz80" is refused in the row above.
                    EXPECT_EQ(g.entry_pc, 0x80010000u);
                    // "1FFFFFFFF" needs 33 bits. The refusal only starts beyond 64 bits, so the
                    // value is accepted and its low 32 bits are kept.
                    EXPECT_EQ(g.text_size, 0xFFFFFFFFu);
                    // A minus sign is accepted and wraps: -1 becomes all ones, and the low 32 bits
                    // of that are 0xFFFFFFFF.
                    EXPECT_EQ(g.stack_base, 0xFFFFFFFFu);
                }),
        raw_val("program_table_and_rom",
                "[ravedailer]\nseeds = \"s\"\n[program]\nname = \"P\"\nrom = \"bin/main.exe\"\nload_address = "
                "\"80010000\"\n"
                "entry_pc = \"80010000\"\ntext_size = \"0\"\nstack_base = \"0\"\nplayers = -3\n",
                [](const GameConfig& g) {
                    // With no [game] table present, [program] is read in its place and takes the
                    // same keys.
                    EXPECT_EQ(g.name, "P");
                    // The player count has no range check, so a negative number arrives unchanged.
                    EXPECT_EQ(g.players, -3);
                    // 'rom' fills the same field as 'exe', and a relative path is joined to the
                    // project root, not to the working directory of the process.
                    EXPECT_EQ(g.exe_path, g.project_root / "bin/main.exe");
                }),
        raw_val("game_wins_over_program_exe_over_rom",
                "[ravedailer]\nseeds = \"s\"\n[program]\nname = \"P\"\n[game]\nname = \"G\"\nexe = \"a.exe\"\nrom = "
                "\"b.exe\"\n"
                "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"0\"\nstack_base = \"0\"\n",
                [](const GameConfig& g) {
                    // With both tables present the name comes from [game], although [program] is
                    // written first in the file.
                    EXPECT_EQ(g.name, "G");
                    // Neither table gives players here, so this is the default.
                    EXPECT_EQ(g.players, 1);
                    // When both keys are given, 'exe' beats 'rom'. Only the last path component is
                    // compared, which keeps the check independent of the directory the row's file
                    // was written to.
                    EXPECT_EQ(g.exe_path.filename(), "a.exe");
                }),
        raw_val("set_mode_defaults", "[set]\ntitle = \"Set Title\"\n[game]\nid = \"SLUS-00000\"\n",
                [](const GameConfig& g) {
                    // A [set] table relaxes the program rules: [game] has no name here, so the
                    // set's title is used. Without a title there is nothing to fall back on, and
                    // set_mode_without_title expects the usual complaint about "name".
                    EXPECT_EQ(g.name, "Set Title");
                    // Outside set mode, leaving out both 'exe' and 'rom' is refused; here it
                    // leaves the path empty. Code using the path has to allow for that.
                    EXPECT_TRUE(g.exe_path.empty());
                    // The address keys are not needed in set mode either. These four checks pin
                    // the values that stand in for them, where an ordinary file is refused for
                    // lacking load_address or text_size when no EXE header can supply them.
                    EXPECT_EQ(g.load_address, 0x80010000u);
                    EXPECT_EQ(g.entry_pc, 0x80010000u);
                    EXPECT_EQ(g.text_size, 0u);
                    // Sixteen bytes below 0x80200000, the end of 2 MiB counted from 0x80000000.
                    EXPECT_EQ(g.stack_base, 0x801FFFF0u);
                }),
        raw_toml_err("set_mode_without_title", "[set]\n[game]\n", "key \"name\" not found"),

        // ---- defaults and general rules
        rt("no_runtime_tables_gives_defaults", "",
           [](const RuntimeConfig& c) {
               // These are the values a row sees when its key is absent or ignored.
               // key_in_wrong_table_ignored relies on that: its buffer_ms sits in [video], so it
               // expects the default 180 again. Changing a default means changing such rows as
               // well.
               EXPECT_EQ(c.language, "en");
               EXPECT_EQ(c.tamboro_mode, "stock");
               EXPECT_EQ(c.renderer, 1u);
               // 1 is also what the words "vsync" gives in vsync_vsync, and "adaptive" gives -1,
               // so this field has to stay signed.
               EXPECT_EQ(c.vsync, 1);
               EXPECT_EQ(c.buffer_ms, 180u);
               // 4:3 is also the narrowest ratio the loader accepts, so the default sits on the
               // lower limit.
               EXPECT_EQ(c.aspect_ratio_w, 4);
               EXPECT_EQ(c.aspect_ratio_h, 3);
               // Thousandths, so 1000 is a factor of 1.0. An integer in the file is accepted as
               // well: 2 gives 2000. Fractions are rounded and not cut off, so 1.0005 gives 1001.
               // The range 1.0 to 4.0 is enforced, with 0.99 and 4.01 refused.
               EXPECT_EQ(c.supersample_permille, 1000u);
               // Positive numbers are line counts in the same coding as internal_resolution, so
               // this means 720 lines.
               EXPECT_EQ(c.dynamic_resolution_min, 720);
               EXPECT_EQ(c.resolution_reference_lines, 240u);
               EXPECT_EQ(c.depth24_trailing_margin, 8u);
               // Equal to the smallest value the key accepts; 3 is refused further down.
               EXPECT_EQ(c.fmv_skip_no_xa_hold, 4u);
               // Exact comparison of floating-point values is sound here because 0.5 and 4096.0
               // have exact binary forms. A default such as 0.1 could fail if the field and the
               // literal differed in precision.
               EXPECT_EQ(c.pgxp_tolerance, 0.5);
               EXPECT_EQ(c.pgxp_depth_threshold, 4096.0);
               // Unlike bloom and supersample, a value outside 0.0 to 1.0 is not refused but
               // pulled to the nearer end: 1.7 gives 1.0 and -3 gives 0.0.
               EXPECT_EQ(c.scanline_strength, 0.5);
               // Pad modes are numbers: 1 is analog and 2 is digital, as the [controller] rows
               // show.
               EXPECT_EQ(c.p1_mode, 1);
               EXPECT_EQ(c.p2_mode, 1);
               EXPECT_EQ(c.multitap_port, 1u);
               EXPECT_TRUE(c.select_shortcuts && c.multitap && c.multitap_analog);
               // The has_ flags record that a key was present, not what it held. Multitap is on by
               // default while has_multitap is false, which lets a caller tell an untouched
               // default from a file that asks for the same value.
               EXPECT_FALSE(c.has_multitap || c.has_multitap_analog || c.has_pad_modes);
               EXPECT_TRUE(c.openbios && c.bios_hle && c.hle_scheduler && c.accurate_blending);
           }),
        raw_toml_err("table_name_bound_to_integer", "video = 3\n" + kGame, "toml::value::contains(key): "),
        rt("key_in_wrong_table_ignored", "[video]\nbuffer_ms = 100\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.buffer_ms, 180u); }),
        msg("first_bad_value_in_read_order_wins", "[video]\nbloom = 9.0\n[runtime]\ndebug_port = 70000\n",
            "[runtime] debug_port out of range (0..65535): 70000"),

        // ---- [localization]
        rt("language_later_key_wins",
           "[localization]\nlanguage = \"fr\"\ndefault = \"de\"\n[runtime]\nlanguage = \"es\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.language, "es"); }),
        rt("languages_list",
           "[localization]\nlanguages = [{code = \"ja\"}, {code = \"\"}, {label = \"x\"}, "
           "{code = \"en\", label = \"English\"}, {code = \"ja\"}]\n",
           [](const RuntimeConfig& c) {
               // Five entries go in and three come out. An entry with only a label is dropped
               // without an error, since the code is what identifies a language. This is an ASSERT
               // because the lines below index the list and must not run if it is shorter.
               ASSERT_EQ(c.languages.size(), 3u);
               // With no label given, the code is used as the label.
               EXPECT_EQ(c.languages[0].label, "ja");
               EXPECT_EQ(c.languages[1].label, "English");
               // Entries keep file order and repeats are not merged, so the second "ja" is still
               // there at the end.
               EXPECT_EQ(c.languages[2].code, "ja");
           }),
        rt("languages_not_an_array_ignored", "[localization]\nlanguages = \"ja\"\n",
           [](const RuntimeConfig& c) { EXPECT_TRUE(c.languages.empty()); }),
        toml_err("languages_element_not_a_table", "[localization]\nlanguages = [\"ja\"]\n",
                 "toml::value::contains(key): "),

        // ---- [runtime]
        msg("debug_port_negative", "[runtime]\ndebug_port = -1\n", "[runtime] debug_port out of range (0..65535): -1"),
        rt("debug_port_max", "[runtime]\ndebug_port = 65535\n",
           [](const RuntimeConfig& c) {
               // The has_ flag is needed because 0 lies inside the accepted range, so the number
               // alone cannot say that no port was given.
               EXPECT_TRUE(c.has_debug_port);
               // Top of the range, which is inclusive. With debug_port_negative and the 70000 row
               // above, both sides of the check are covered.
               EXPECT_EQ(c.debug_port, 65535);
           }),
        rt("controller_lowered", "[runtime]\ncontroller = \"DualShock\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.controller, "dualshock"); }),
        msg("controller_unknown", "[runtime]\ncontroller = \"Analog\"\n",
            "[runtime] controller must be 'digital' or 'dualshock', got 'analog'"),
        toml_err("controller_wrong_type", "[runtime]\ncontroller = 1\n", "toml::value::as_string()"),
        rt("memcard_dir_and_commands",
           "[runtime]\nmemcard_dir = \"cards\"\noverlay_autocompile_cmd = \"\"\noverlay_autocompile_cmd_tcc = \"tcc\"\n"
           "overlay_native_block = [\"80010000\", \"0x1F\"]\nturbo_loads = false\n",
           [](const RuntimeConfig& c) {
               // Presence flag only; the resolved directory is not checked by this row.
               EXPECT_TRUE(c.has_memcard_dir);
               EXPECT_FALSE(c.overlay_autocompile_enabled);
               EXPECT_TRUE(c.overlay_autocompile_tcc_enabled);
               // The list holds hex strings, not TOML integers, and follows the rule of hex_forms:
               // the prefix is optional and order is kept.
               EXPECT_EQ(c.overlay_native_block, (std::vector<std::uint32_t>{0x80010000u, 0x1Fu}));
               // The file says false, yet the flag is true, because it reports that the key was
               // written.
               EXPECT_TRUE(c.has_turbo_loads);
           }),
        msg("instant_max_per_frame_zero", "[runtime]\ninstant_max_per_frame = 0\n",
            "[runtime] instant_max_per_frame out of range (1..4096): 0"),
        msg("instant_max_per_frame_too_big", "[runtime]\ninstant_max_per_frame = 4097\n",
            "[runtime] instant_max_per_frame out of range (1..4096): 4097"),
        msg("counter_sites_bad_hex", "[runtime]\nidle_skip_store_counter_sites = [\"zz\"]\n",
            "config field 'runtime.idle_skip_store_counter_sites': expected hex string, got 'zz' (no hexadecimal "
            "digits)"),
        msg("routes_17", "[runtime]\nwarm_cd_routes = [" + many("{arm_lba = 1, lbas = [2]}", 17) + "]\n",
            "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        msg("routes_empty", "[runtime]\nwarm_cd_routes = []\n", "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        msg("routes_not_array", "[runtime]\nwarm_cd_routes = 5\n",
            "[[runtime.warm_cd_routes]] must contain 1..16 routes"),
        msg("routes_entry_not_table", "[runtime]\nwarm_cd_routes = [1]\n",
            "[[runtime.warm_cd_routes]] entries must be tables"),
        msg("route_without_lbas",
            "[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [2]\n[[runtime.warm_cd_routes]]\narm_lba = 3\n",
            "[[runtime.warm_cd_routes]] entry 1 arm_lba and lbas are required"),
        msg("route_arm_negative", "[[runtime.warm_cd_routes]]\narm_lba = -1\nlbas = [2]\n",
            "[[runtime.warm_cd_routes]] entry 0 arm_lba out of range: -1"),
        msg("route_65_lbas", "[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [" + many("7", 65) + "]\n",
            "[[runtime.warm_cd_routes]] entry 0 lbas must contain 1..64 entries"),
        msg("route_lba_too_big", "[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [2147483647, 2147483648]\n",
            "[[runtime.warm_cd_routes]] entry 0 LBA out of range: 2147483648"),
        msg("route_instant_zero", "[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [2]\ninstant_max_per_frame = 0\n",
            "[[runtime.warm_cd_routes]] entry 0 instant_max_per_frame out of range (1..4096): 0"),
        msg("route_duplicate",
            "[[runtime.warm_cd_routes]]\narm_lba = 1000\nlbas = [2000]\n"
            "[[runtime.warm_cd_routes]]\narm_lba = 1000\nlbas = [2000, 5]\n",
            "[[runtime.warm_cd_routes]] entry 1 duplicates route arm 1000 / first LBA 2000"),
        msg("deprecated_route_named", "[runtime.warm_cd_route]\narm_lba = 1\n",
            "[runtime.warm_cd_route] arm_lba and lbas are required"),
        rt("routes_read_in_order",
           "[runtime.warm_cd_route]\narm_lba = 1000\nlbas = [2000]\n"
           "[[runtime.warm_cd_routes]]\narm_lba = 1000\nlbas = [2001, 4]\ninstant_max_per_frame = 4096\n",
           [](const RuntimeConfig& c) {
               // The single [runtime.warm_cd_route] table and the [[runtime.warm_cd_routes]] array
               // feed one list. Both routes have arm 1000, but they are not duplicates: the key is
               // the arm together with the first LBA, here 2000 and 2001. In route_duplicate both
               // first LBAs are 2000, and the extra 5 in the second list does not save it.
               ASSERT_EQ(c.warm_cd_routes.size(), 2u);
               // The single table is read first, so it is element 0. It sets no limit of its own,
               // which makes 32 the per-route default.
               EXPECT_EQ(c.warm_cd_routes[0].instant_max_per_frame, 32u);
               // LBAs stay in file order and are not sorted. The order matters because the first
               // one is part of the duplicate check.
               EXPECT_EQ(c.warm_cd_routes[1].lbas, (std::vector<std::uint32_t>{2001, 4}));
               // Upper edge of 1..4096, the same range as the key directly under [runtime]. A
               // route's 0 is refused as well, so it cannot be used to mean "no limit".
               EXPECT_EQ(c.warm_cd_routes[1].instant_max_per_frame, 4096u);
           }),
        msg("persist_dir_absolute", "[runtime]\noverlay_capture_persist_dir = \"/tmp/caps\"\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        msg("persist_dir_backslash", "[runtime]\noverlay_capture_persist_dir = '\\caps'\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        msg("persist_dir_drive", "[runtime]\noverlay_capture_persist_dir = \"C:caps\"\n",
            "runtime.overlay_capture_persist_dir must be project-relative"),
        msg("persist_dir_dotdot", "[runtime]\noverlay_capture_persist_dir = 'caps\\..\\x'\n",
            "runtime.overlay_capture_persist_dir must stay inside the project"),
        msg("persist_dir_nul", "[runtime]\noverlay_capture_persist_dir = \"a\\u0000b\"\n",
            "runtime.overlay_capture_persist_dir must not contain a NUL byte"),
        rt("persist_dir_relative_forms", "[runtime]\noverlay_capture_persist_dir = \"1:x/./..b/\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.overlay_capture_persist_dir, "1:x/./..b/"); }),
        rt("region_floor_integer", "[runtime]\noverlay_region_floor = 0x80010000\n",
           [](const RuntimeConfig& c) {
               // The floor may be a TOML integer or a hex string; the next row uses the string
               // form. A float is neither and fails in the toml library before any range check.
               EXPECT_TRUE(c.has_overlay_region_floor);
               // The range is checked on the physical address but the value is stored with its
               // prefix. 0x80010000 is physical 0x10000, the lowest floor allowed, and it is not
               // reduced to that. Code comparing this field with physical addresses must strip the
               // prefix first.
               EXPECT_EQ(c.overlay_region_floor, 0x80010000u);
           }),
        rt("region_floor_kseg1_text", "[runtime]\noverlay_region_floor = \"A0010000\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.overlay_region_floor, 0xA0010000u); }),
        msg("region_floor_below", "[runtime]\noverlay_region_floor = 0x8000\n", kFloor + "0x00008000"),
        msg("region_floor_above", "[runtime]\noverlay_region_floor = 0x800000\n", kFloor + "0x00800000"),
        msg("region_floor_negative", "[runtime]\noverlay_region_floor = -5\n", kFloor + "-5"),
        toml_err("region_floor_float", "[runtime]\noverlay_region_floor = 1.5\n", "toml::value::as_integer(): "),

        // ---- [tamboro_timing]
        rt("tamboro_empty_table", "[tamboro_timing]\n",
           [](const RuntimeConfig& c) {
               // The table header alone sets the flag, even with no keys under it, while the mode
               // keeps its default.
               EXPECT_TRUE(c.has_tamboro_timing);
               EXPECT_EQ(c.tamboro_mode, "stock");
           }),
        rt("tamboro_values", "[tamboro_timing]\nmode = \"Wide\"\nextra_early = 0\nextra_late = 60\n",
           [](const RuntimeConfig& c) {
               // The mode is folded to lower case before it is stored, so later comparisons can
               // use lower-case words only.
               EXPECT_EQ(c.tamboro_mode, "wide");
               // Both extras run from 0 to 60 inclusive. This row sits on the two edges, and the
               // rows after it step one past each: 61 and -1.
               EXPECT_EQ(c.tamboro_extra_late, 60);
           }),
        msg("tamboro_late_61", "[tamboro_timing]\nextra_late = 61\n",
            "[tamboro_timing] extra_late out of range (0..60): 61"),
        msg("tamboro_early_negative", "[tamboro_timing]\nextra_early = -1\n",
            "[tamboro_timing] extra_early out of range (0..60): -1"),

        // ---- [timing]
        msg("cycle_scale_zero", "[timing]\nguest_cycle_scale = 0\n", "[timing] guest_cycle_scale must be 1..64"),
        msg("cycle_scale_65", "[timing]\nguest_cycle_scale = 65\n", "[timing] guest_cycle_scale must be 1..64"),
        rt("gate_predicates",
           "[timing]\nguest_cycle_scale = 64\nguest_cycle_scale_gate = [{addr = 0x1002, value = 1, size = 2}, "
           "{addr = 0x80001002, value = 7, size = 2, mask = 0xFF}]\n",
           [](const RuntimeConfig& c) {
               // Highest scale accepted; 0 and 65 are refused in the two rows above.
               EXPECT_EQ(c.guest_cycle_scale, 64u);
               // An address must be a multiple of its size, so 0x1002 passes with size 2 and would
               // fail with size 4, as gate_misaligned shows. The ASSERT guards the indexing below.
               ASSERT_EQ(c.guest_cycle_scale_gate.size(), 2u);
               // No mask in the file means all 32 bits are compared.
               EXPECT_EQ(c.guest_cycle_scale_gate[0].mask, 0xFFFFFFFFu);
               // The main-RAM check accepts the address with its 0x80000000 prefix, and the prefix
               // is kept in the stored value.
               EXPECT_EQ(c.guest_cycle_scale_gate[1].addr, 0x80001002u);
               EXPECT_EQ(c.guest_cycle_scale_gate[1].mask, 0xFFu);
           }),
        rt("gate_single_table", "[timing.guest_cycle_scale_gate]\naddr = 0x100\nvalue = 3\n",
           [](const RuntimeConfig& c) {
               // One table is accepted where an array is expected and counts as a list of one. The
               // limit is eight, and it is checked before the entries: the nine in gate_nine have
               // no value and an unaligned address, yet the count is what gets reported.
               ASSERT_EQ(c.guest_cycle_scale_gate.size(), 1u);
               // Without a size the predicate covers four bytes, so an address given alone must be
               // a multiple of 4.
               EXPECT_EQ(c.guest_cycle_scale_gate[0].size, 4u);
           }),
        msg("gate_misaligned", "[timing]\nguest_cycle_scale_gate = {addr = 0x1002, value = 1, size = 4}\n", kGateAlign),
        msg("gate_outside_ram", "[timing]\nguest_cycle_scale_gate = {addr = 0x800000, value = 1}\n", kGateAlign),
        msg("gate_size_3", "[timing]\nguest_cycle_scale_gate = {addr = 0x1000, value = 1, size = 3}\n", kGateAlign),
        msg("gate_nine", "[timing]\nguest_cycle_scale_gate = [" + many("{addr = 1}", 9) + "]\n",
            kGate + "at most 8 predicates"),
        msg("gate_addr_negative", "[timing]\nguest_cycle_scale_gate = {addr = -4, value = 1}\n",
            kGate + "addr must be 0..0xFFFFFFFF"),
        msg("gate_mask_33_bits", "[timing]\nguest_cycle_scale_gate = {addr = 4, value = 1, mask = 0x100000000}\n",
            kGate + "mask must be 0..0xFFFFFFFF"),
        toml_err("gate_without_value", "[timing]\nguest_cycle_scale_gate = {addr = 4}\n", "key \"value\" not found"),

        // ---- [video]: resolution codes
        rt("res_4K", "[video]\ninternal_resolution = \"4K\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 2160); }),
        rt("res_2160_text", "[video]\ninternal_resolution = \"02160\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 2160); }),
        rt("res_2160_int", "[video]\ninternal_resolution = 2160\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 2160); }),
        rt("res_1080P", "[video]\ninternal_resolution = \"1080P\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 1080); }),
        rt("res_3x", "[video]\ninternal_resolution = \"3x\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, -103); }),
        rt("res_32X", "[video]\ninternal_resolution = \"32X\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, -132); }),
        rt("res_native", "[video]\ninternal_resolution = \"native\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 1); }),
        rt("res_display", "[video]\ninternal_resolution = \"display\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, -1); }),
        rt("res_auto", "[video]\ninternal_resolution = \"auto\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, -2); }),
        rt("res_8640", "[video]\ninternal_resolution = 8640\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.internal_resolution, 8640); }),
        msg("res_int_1", "[video]\ninternal_resolution = 1\n", kRes),
        msg("res_text_1", "[video]\ninternal_resolution = \"1\"\n", kRes),
        msg("res_8641", "[video]\ninternal_resolution = 8641\n", kRes),
        msg("res_zero", "[video]\ninternal_resolution = 0\n", kRes),
        msg("res_minus_1", "[video]\ninternal_resolution = -1\n", kRes),
        msg("res_empty", "[video]\ninternal_resolution = \"\"\n", kRes),
        msg("res_33x", "[video]\ninternal_resolution = \"33x\"\n", kRes),
        msg("res_720i", "[video]\ninternal_resolution = \"720i\"\n", kRes),
        msg("res_long_digits", "[video]\ninternal_resolution = \"99999999999999999999999\"\n", kRes),
        msg("res_float", "[video]\ninternal_resolution = 2.0\n", kRes),
        msg("res_bool", "[video]\ninternal_resolution = true\n", kRes),
        msg("dynres_min_auto", "[video]\ndynamic_resolution_min = \"auto\"\n", kDynRes),
        msg("dynres_min_bool", "[video]\ndynamic_resolution_min = false\n", kDynRes),
        rt("dynres_min_display", "[video]\ndynamic_resolution_min = \"Display\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.dynamic_resolution_min, -1); }),

        // ---- [video]: ranges and words
        msg("supersampling_zero", "[video]\nsupersampling = 0\n", "[video] supersampling out of range (1..32): 0"),
        msg("supersampling_33", "[video]\nsupersampling = 33\n", "[video] supersampling out of range (1..32): 33"),
        msg("depth24_65", "[video]\ndepth24_trailing_margin = 65\n",
            "[video] depth24_trailing_margin out of range (0..64): 65"),
        rt("depth24_zero", "[video]\ndepth24_trailing_margin = 0\n",
           [](const RuntimeConfig& c) {
               // 0 is a real setting here, not a way to say "unset". The flag is what separates it
               // from a file that leaves the key out and gets the default of 8.
               EXPECT_TRUE(c.has_depth24_trailing_margin);
               EXPECT_EQ(c.depth24_trailing_margin, 0u);
           }),
        msg("reference_lines_119", "[video]\nresolution_reference_lines = 119\n",
            "[video] resolution_reference_lines out of range (120..1024): 119"),
        msg("reference_lines_1025", "[video]\nresolution_reference_lines = 1025\n",
            "[video] resolution_reference_lines out of range (120..1024): 1025"),
        msg("max_lines_239", "[video]\nmatch_display_max_lines = 239\n",
            "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 239"),
        msg("max_lines_8641", "[video]\nmatch_display_max_lines = 8641\n",
            "[video] match_display_max_lines must be 0 (no cap) or 240..8640: 8641"),
        rt("max_lines_edges", "[video]\nmatch_display_max_lines = 240\nsupersample_disable_at_lines = 0\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.match_display_max_lines, 240u); }),
        msg("disable_lines_239", "[video]\nsupersample_disable_at_lines = 239\n",
            "[video] supersample_disable_at_lines must be 0 or 240..8640: 239"),
        msg("window_width_639", "[video]\nwindow_width = 639\n", "[video] window_width out of range (640..7680): 639"),
        msg("window_width_7681", "[video]\nwindow_width = 7681\n",
            "[video] window_width out of range (640..7680): 7681"),
        msg("window_width_beyond_32_bits", "[video]\nwindow_width = 4294968576\n",
            "[video] window_width out of range (640..7680): 4294968576"),
        msg("aa_mode_caps", "[video]\nantialiasing_mode = \"FXAA\"\n",
            "[video] antialiasing_mode must be \"off\", \"fxaa\" or \"fxaa_hq\": FXAA"),
        rt("aa_mode_hq", "[video]\nantialiasing_mode = \"fxaa_hq\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.antialiasing_mode, 2u); }),
        msg("bloom_negative", "[video]\nbloom = -0.1\n", "[video] bloom out of range (0.0..2.0): -0.1"),
        msg("bloom_nan", "[video]\nbloom = nan\n", "[video] bloom out of range (0.0..2.0): nan"),
        msg("bloom_int_3", "[video]\nbloom = 3\n", "[video] bloom out of range (0.0..2.0): 3"),
        rt("bloom_int_2", "[video]\nbloom = 2\n", [](const RuntimeConfig& c) { EXPECT_EQ(c.bloom, 2.0f); }),
        toml_err("bloom_text", "[video]\nbloom = \"1\"\n", "toml::value::cast: "),
        rt("post_shader_empty_and_relative", "[video]\npost_shader = \"\"\n",
           [](const RuntimeConfig& c) { EXPECT_TRUE(c.post_shader.empty()); }),
        val("post_shader_relative", "[video]\npost_shader = \"shaders/crt.pfx\"\n",
            [](const GameConfig& g) {
                // A relative shader path is anchored at the project root and stored as a string.
                // This row uses val and not rt because the expected value needs project_root,
                // which lies outside the runtime record.
                EXPECT_EQ(g.runtime.post_shader, (g.project_root / "shaders/crt.pfx").string());
            }),
        rt("supersample_int_2", "[video]\nsupersample = 2\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.supersample_permille, 2000u); }),
        rt("supersample_rounds", "[video]\nsupersample = 1.0005\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.supersample_permille, 1001u); }),
        msg("supersample_0_99", "[video]\nsupersample = 0.99\n", "[video] supersample out of range (1.0..4.0): 0.99"),
        msg("supersample_4_01", "[video]\nsupersample = 4.01\n", "[video] supersample out of range (1.0..4.0): 4.01"),
        rt("texture_filtering_xbr", "[video]\ntexture_filtering = \"xbr\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.texture_filtering, 3u); }),
        msg("texture_filtering_bad", "[video]\ntexture_filtering = \"linear\"\n",
            "[video] texture_filtering must be \"nearest\", \"bilinear\" or \"xbr\": linear"),
        rt("fmv_filter_bicubic", "[video]\nfmv_filter = \"bicubic\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.fmv_filter, 3); }),
        msg("fmv_filter_caps", "[video]\nfmv_filter = \"Sharp\"\n",
            "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": Sharp"),
        msg("renderer_caps", "[video]\nrenderer = \"OpenGL\"\n",
            "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": OpenGL"),
        rt("renderer_vulkan", "[video]\nrenderer = \"vulkan\"\noffer_vulkan = true\n",
           [](const RuntimeConfig& c) {
               // Renderer words are matched exactly, in lower case: "OpenGL" is refused in the row
               // above. The controller and pad mode words are folded to lower case instead, so the
               // rule differs from key to key.
               EXPECT_EQ(c.renderer, 2u);
               EXPECT_TRUE(c.offer_vulkan);
           }),
        rt("pgxp_numbers", "[video]\npgxp_tolerance = 3\npgxp_depth_threshold = -1.5\npgxp_position_fallback = false\n",
           [](const RuntimeConfig& c) {
               // An integer is accepted where a floating value is wanted, so 3 reads as 3.0. Text
               // is not converted and fails in pgxp_tolerance_text.
               EXPECT_TRUE(c.has_pgxp_tolerance);
               EXPECT_EQ(c.pgxp_tolerance, 3.0);
               // No range is applied to the threshold, so a negative number passes through
               // unchanged.
               EXPECT_EQ(c.pgxp_depth_threshold, -1.5);
               // The pair shows that the flag and the value are independent: the key is present
               // and its value is false.
               EXPECT_TRUE(c.has_pgxp_position_fallback);
               EXPECT_FALSE(c.pgxp_position_fallback);
           }),
        toml_err("pgxp_tolerance_text", "[video]\npgxp_tolerance = \"x\"\n", "toml::value::as_floating(): "),
        msg("texture_lod_bad", "[video]\ntexture_lod = \"on\"\n",
            "[video] texture_lod must be \"off\" or \"mipmap\": on"),
        msg("anisotropic_zero", "[video]\nanisotropic_filtering = 0\n",
            "[video] anisotropic_filtering must be 1..16: 0"),
        msg("anisotropic_17", "[video]\nanisotropic_filtering = 17\n",
            "[video] anisotropic_filtering must be 1..16: 17"),
        // 2^32 + 1 must not slip through as 1 after narrowing.
        msg("anisotropic_wraps_to_1", "[video]\nanisotropic_filtering = 4294967297\n",
            "[video] anisotropic_filtering must be 1..16: 4294967297"),
        rt("anisotropic_16", "[video]\nanisotropic_filtering = 16\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.anisotropic_filtering, 16); }),
        rt("dithering_scaled", "[video]\ndithering = \"scaled\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.dithering, 1u); }),
        msg("dithering_bad", "[video]\ndithering = \"dither\"\n",
            "[video] dithering must be \"on\", \"fine\" or \"off\": dither"),
        msg("pgxp_seam_bad", "[video]\npgxp_seam = \"narrow\"\n",
            "[video] pgxp_seam must be \"off\", \"fine\" or \"wide\""),
        msg("crt_filter_bad", "[video]\ncrt_filter = \"tv\"\n",
            "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": tv"),
        rt("scanline_strength_clamped_high", "[video]\nscanline_strength = 1.7\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.scanline_strength, 1.0); }),
        rt("scanline_strength_clamped_low", "[video]\nscanline_strength = -3\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.scanline_strength, 0.0); }),
        rt("fmv_skip_numbers", "[video]\nfmv_skip_total_table = -1\nfmv_skip_no_xa_hold = 3600\n",
           [](const RuntimeConfig& c) {
               // No range check on this key: -1 is narrowed to 32 bits and becomes all ones.
               EXPECT_EQ(c.fmv_skip_total_table, 0xFFFFFFFFu);
               // Upper edge of 4..3600. The range has to be tested on the full 64-bit integer,
               // before narrowing: 4294967300 is 2^32 + 4 and would otherwise pass as 4. In the
               // same way interp_fps_wraps_to_0 guards against 2^32 turning into 0, which is a
               // legal value there.
               EXPECT_EQ(c.fmv_skip_no_xa_hold, 3600u);
           }),
        msg("no_xa_hold_3", "[video]\nfmv_skip_no_xa_hold = 3\n",
            "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"),
        msg("no_xa_hold_3601", "[video]\nfmv_skip_no_xa_hold = 3601\n",
            "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"),
        msg("no_xa_hold_wraps_to_4", "[video]\nfmv_skip_no_xa_hold = 4294967300\n",
            "[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks"),
        msg("frame_gen_method_bad", "[video]\nframe_generation_method = \"blend\"\n",
            "[video] frame_generation_method must be \"redraw\"|\"reprojection\": blend"),
        rt("vsync_words", "[video]\nvsync = \"adaptive\"\nframe_generation_method = \"reprojection\"\n",
           [](const RuntimeConfig& c) {
               // Adaptive is the negative setting. The words are case-sensitive, so "ON" is
               // refused, and "vsync" is accepted as another spelling of 1 although the refusal
               // message does not list it.
               EXPECT_EQ(c.vsync, -1);
               EXPECT_EQ(c.frame_generation_method, 1u);
           }),
        rt("vsync_vsync", "[video]\nvsync = \"vsync\"\n", [](const RuntimeConfig& c) { EXPECT_EQ(c.vsync, 1); }),
        msg("vsync_caps", "[video]\nvsync = \"ON\"\n",
            "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\"|\"vrr\": ON"),
        msg("interp_fps_60", "[video]\nframe_interpolation_fps = 60\n",
            "[video] frame_interpolation_fps must be 0 (display) or >= 90"),
        msg("interp_fps_negative", "[video]\nframe_interpolation_fps = -1\n",
            "[video] frame_interpolation_fps must be 0 (display) or >= 90"),
        msg("interp_fps_wraps_to_0", "[video]\nframe_interpolation_fps = 4294967296\n",
            "[video] frame_interpolation_fps must be 0 (display) or >= 90"),
        rt("interp_fps_90", "[video]\nframe_interpolation_fps = 90\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.frame_interpolation_fps, 90); }),
        rt("aspect_21_9", "[video]\naspect_ratio = \"21:9\"\n",
           [](const RuntimeConfig& c) {
               // Width and height are kept as written and not reduced, so 21:9 does not become
               // 7:3. The limits apply to the ratio: 5:4 is 1.25, below 4:3, and 33:9 is just
               // above 32:9. The ratio is not the whole rule, though, since 100:75 equals 4:3
               // exactly and is still refused. A leading blank is tolerated, a trailing one is
               // not.
               EXPECT_EQ(c.aspect_ratio_w, 21);
               EXPECT_EQ(c.aspect_ratio_h, 9);
           }),
        rt("aspect_leading_blank", "[video]\naspect_ratio = \" 16:9\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.aspect_ratio_w, 16); }),
        rt("aspect_32_9", "[video]\naspect_ratio = \"32:9\"\n",
           [](const RuntimeConfig& c) { EXPECT_EQ(c.aspect_ratio_w, 32); }),
        msg("aspect_trailing_blank", "[video]\naspect_ratio = \"16:9 \"\n", kAspect + "16:9 "),
        msg("aspect_5_4", "[video]\naspect_ratio = \"5:4\"\n", kAspect + "5:4"),
        msg("aspect_33_9", "[video]\naspect_ratio = \"33:9\"\n", kAspect + "33:9"),
        msg("aspect_100_75", "[video]\naspect_ratio = \"100:75\"\n", kAspect + "100:75"),
        msg("aspect_no_height", "[video]\naspect_ratio = \"16:\"\n", kAspect + "16:"),
        msg("aspect_no_width", "[video]\naspect_ratio = \":9\"\n", kAspect + ":9"),
        toml_err("aspect_not_text", "[video]\naspect_ratio = 1.7\n", "toml::value::as_string()"),
        toml_err("video_bool_key_wrong_type", "[video]\nscanlines = 1\n", "toml::value::as_boolean()"),

        // ---- [launcher], [audio]
        rt("quick_controls", "[launcher]\nquick_controls = true\n",
           [](const RuntimeConfig& c) { EXPECT_TRUE(c.quick_controls); }),
        msg("buffer_ms_29", "[audio]\nbuffer_ms = 29\n", "[audio] buffer_ms out of range (30..500): 29"),
        msg("buffer_ms_501", "[audio]\nbuffer_ms = 501\n", "[audio] buffer_ms out of range (30..500): 501"),
        rt("buffer_ms_edges", "[audio]\nbuffer_ms = 30\nspu_hq = true\n",
           [](const RuntimeConfig& c) {
               // Lowest buffer length accepted; 29 is refused above. The key must be a TOML
               // integer, so even 100.0, a whole number inside the range, fails by its type.
               EXPECT_EQ(c.buffer_ms, 30u);
               EXPECT_TRUE(c.spu_hq);
           }),
        toml_err("buffer_ms_float", "[audio]\nbuffer_ms = 100.0\n", "toml::value::as_integer(): "),

        // ---- [controller]
        rt("pad_modes_later_keys_win", "[controller]\ndefault_analog = false\np2_mode = \"analog\"\n",
           [](const RuntimeConfig& c) {
               // default_analog sets both ports first, here to 2 for digital, and the per-port
               // keys are applied after it. Port 1 has no key of its own and keeps that value.
               EXPECT_EQ(c.p1_mode, 2);
               // p2_mode overrides the shared default for port 2 only. Reading the keys in the
               // opposite order would leave 2 here.
               EXPECT_EQ(c.p2_mode, 1);
               EXPECT_TRUE(c.has_pad_modes);
           }),
        rt("pad_mode_words", "[controller]\np1_mode = \"DIGITAL\"\np2_analog = false\np2_mode = \"wheel\"\n",
           [](const RuntimeConfig& c) {
               // Pad mode words are compared without regard to case.
               EXPECT_EQ(c.p1_mode, 2);
               // An unknown word is not an error and does not leave the earlier setting alone:
               // p2_analog = false asks for digital, yet "wheel" ends as 1, the number for analog.
               EXPECT_EQ(c.p2_mode, 1);
           }),
        msg("pad_mode_hybrid", "[controller]\np1_mode = \"Hybrid\"\n", kHybrid),
        msg("default_mode_hybrid", "[controller]\ndefault_mode = \"hybrid\"\n", kHybrid),
        rt("devices", "[controller]\np1_device = \"\"\np2_device = \"keyboard\"\n",
           [](const RuntimeConfig& c) {
               EXPECT_FALSE(c.has_p1_device);
               // Each port has its own flag, so a device for one port says nothing about the
               // other.
               EXPECT_TRUE(c.has_p2_device);
               EXPECT_EQ(c.p2_device, "keyboard");
           }),
        msg("deadzone_32768", "[controller]\ndeadzone = 32768\n",
            "[controller] deadzone out of range (0..32767): 32768"),
        msg("deadzone_negative", "[controller]\ndeadzone = -1\n", "[controller] deadzone out of range (0..32767): -1"),
        msg("anti_deadzone_32768", "[controller]\nanti_deadzone = 32768\n",
            "[controller] anti_deadzone out of range (0..32767): 32768"),
        msg("multitap_port_0", "[controller]\nmultitap_port = 0\n", "[controller] multitap_port must be 1 or 2, got 0"),
        msg("multitap_port_3", "[controller]\nmultitap_port = 3\n", "[controller] multitap_port must be 1 or 2, got 3"),
        rt("controller_values",
           "[controller]\ndeadzone = 32767\nanti_deadzone = 0\nmultitap_port = 2\nmultitap_analog = false\n"
           "direct_shortcut = \"fast_forward\"\ndirect_shortcut_button = \"Back\"\n",
           [](const RuntimeConfig& c) {
               // Each of these keys counts as given, including anti_deadzone = 0 and
               // multitap_analog = false, whose values could be mistaken for "not set". 32767 is
               // the top of the deadzone range, and 32768 is refused above.
               EXPECT_TRUE(c.has_deadzone && c.has_anti_deadzone && c.has_multitap_port && c.has_multitap_analog);
               // The port is stored as written, counting from 1, so code that indexes an array
               // with it has to subtract one. 0 and 3 are refused.
               EXPECT_EQ(c.multitap_port, 2u);
               // The default is true, so this proves that the key was read and not just flagged.
               EXPECT_FALSE(c.multitap_analog);
               // The button name keeps its capitals, while the shortcut word must match exactly in
               // lower case: "Rewind" is refused even with a button beside it. A shortcut without
               // a button is refused too, so the two keys must be written together.
               EXPECT_EQ(c.direct_shortcut_button, "Back");
           }),
        msg("shortcut_without_button", "[controller]\ndirect_shortcut = \"fast_forward\"\n",
            "[controller] direct_shortcut needs direct_shortcut_button"),
        msg("shortcut_caps", "[controller]\ndirect_shortcut = \"Rewind\"\ndirect_shortcut_button = \"A\"\n",
            "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
            "'Rewind'"),
    };
    return r;
}

// Empty on purpose: everything a case needs travels in its Row, and googletest builds a new
// fixture object for each one, so rows share no state through it and can run alone or in any
// order.
class GameTomlRow : public ::testing::TestWithParam<Row> {};

// One body serves both kinds of row; the Row itself carries whether a refusal or a set of values
// is expected. A new rule therefore needs a new entry in rows() and no new test function.
TEST_P(GameTomlRow, ReadsOrRefuses) { run_row(GetParam()); }

// The row's name becomes the last part of the test name, for example
// Tables/GameTomlRow.ReadsOrRefuses/hex_forms, which is what a filter has to match to run one row.
// Googletest requires these names to be unique and made of letters, digits and underscores only,
// so a new row with a repeated name, a dash or a blank stops the test program from running.
INSTANTIATE_TEST_SUITE_P(Tables, GameTomlRow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
