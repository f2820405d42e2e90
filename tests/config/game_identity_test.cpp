// Disc identity, the netplay viewport, the generator block with its patches,
// and the small root tables of game.toml: one row per rule.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_toml_rows.h"

namespace {

using namespace config_test;
using VAVAdadizV4::GameConfig;
using U32s = std::vector<std::uint32_t>;

// Ends inside [game] with no [ravedailer] header, so text added straight after it still belongs to
// [game] until another header opens. The no_ravedailer row relies on that absence. The defaults
// row relies on the exe value: "bin/MAIN.EXE" loses its folder and ending and gives the stem
// "MAIN".
const std::string kProgram =
    "[game]\nname = \"T\"\nexe = \"bin/MAIN.EXE\"\nload_address = \"80010000\"\nentry_pc = \"80010000\"\n"
    "text_size = \"1000\"\nstack_base = \"801FFF00\"\n";
// Opens [ravedailer] with the one key that block can't do without. It has to come last in the
// shared text, because keys appended by a row land in whichever table was opened most recently.
const std::string kSeeds = "[ravedailer]\nseeds = \"seeds.toml\"\n";
// Exactly 64 hex characters, the accepted length. Rows bend it by one step at a time: substr(1)
// leaves 63, an added "0" makes 65, and substr(1) plus "g" is 64 long again but not hex, so the
// length and the digit rule are tested apart.
const std::string kHash = std::string(64, 'a');
// Also 64 characters, but with capital letters, so a hash stored as written would fail the
// lowercase comparison in hashes_lowered.
const std::string kHashUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

// [ravedailer] keys (and following [[ravedailer.patch]] tables) after the seeds.
std::string rv(const std::string& keys) { return kProgram + kSeeds + keys; }

// Each call emits a complete patch table, so joining two calls gives two entries in file order.
// The last table stays open: a key appended after patch("b", ...) becomes part of b alone, which
// is how the "note" row works. The words are fixed so that only id and address can cause a
// refusal.
std::string patch(const std::string& id, const std::string& addr) {
    return "[[ravedailer.patch]]\nid = \"" + id + "\"\naddress = \"" + addr +
           "\"\nexpected = \"0\"\nreplacement = \"24020001\"\n";
}

// The value comes in as text because one row quotes 4294967297, which an int parameter couldn't
// carry. The count is the length of the disc list, so it is 0 when the file names no disc.
std::string discs_msg(const std::string& v, int count) {
    return "[game] program_discs must list distinct 1-based positions in [game] discs; got " + v + " with " +
           std::to_string(count) + " disc(s)";
}

// Gives n different word-aligned addresses, 4 bytes apart: n = 2 yields "80010000" and "80010004",
// and n = 17 ends at "80010040". Since none repeats and none is unaligned, a refusal of 17 sites
// can only concern the count.
std::string width_sites(int n) {
    std::string out = "local_viewport_width_sites = [";
    // Eight hex digits and the terminator need 9 bytes.
    char addr[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(addr, sizeof addr, "%08X", 0x80010000u + 4u * static_cast<unsigned>(i));
        out += (i ? ", \"" : "\"") + std::string(addr) + "\"";
    }
    return out + "]\n";
}

// Ends with [netplay] open and the viewport set, which the aspect, renderer and state keys depend
// on. Rows that test the missing viewport spell out their own [netplay] header instead.
const std::string kViewport = "[netplay]\nlocal_viewport = \"vertical_split\"\n";
// Holds the five keys that must be given together and no table header, so a row has to put
// [load_accel.vsync_query] in front. The five values all differ, so two fields read the wrong way
// round would show.
const std::string kVsyncFive =
    "func = \"80020000\"\ncounter_addr = \"800A0000\"\ngpustat_ptr_addr = \"800A0004\"\n"
    "timer1_ptr_addr = \"800A0008\"\ntimer1_cache_addr = \"800A000C\"\n";

// val, msg and toml_err put the shared game text first, and that text ends inside [game]. Bare
// keys such as discs are therefore [game] keys, while a body that starts with [netplay] leaves
// that table. The same key name, required_disc_fps, is read by different rules in the two tables.
std::vector<Row> disc_identity_rows() {
    const std::string two = "discs = [\"d1.cue\", \"d2.cue\"]\n";
    return {
        val("discs_resolved_in_order", "discs = [\"disc/1.cue\", \"/abs/2.chd\"]\ndisc = \"ignored.cue\"\n",
            [](const GameConfig& g) {
                // A failed ASSERT returns from this lambda, so the indexing below never reaches
                // past a shorter list.
                ASSERT_EQ(g.discs.size(), 2u);
                // Relative paths are joined to the project root and absolute ones are kept. When
                // discs is present the single disc key is not consulted, even if discs is an empty
                // list, as the next row shows.
                EXPECT_EQ(g.discs[0], g.project_root / "disc/1.cue");
                EXPECT_EQ(g.discs[1], "/abs/2.chd");
            }),
        val("empty_discs_hides_disc", "discs = []\ndisc = \"one.cue\"\n",
            [](const GameConfig& g) { EXPECT_TRUE(g.discs.empty()); }),
        val("single_disc", "disc = \"one.cue\"\ndisc_serials = [\"SLUS-1\", \"SLUS-2\"]\n",
            [](const GameConfig& g) {
                // A lone disc key becomes a list of one. The number of serials isn't tied to the
                // number of discs: two serials with one disc are accepted.
                ASSERT_EQ(g.discs.size(), 1u);
                EXPECT_EQ(g.disc_serials, (std::vector<std::string>{"SLUS-1", "SLUS-2"}));
            }),
        val("program_discs_any_order", two + "program_discs = [2, 1]\n",
            [](const GameConfig& g) {
                // The order written in the file is kept, not sorted. Positions count from 1, so
                // with two discs only 1 and 2 are valid and 0 and 3 are refused.
                EXPECT_EQ(g.program_discs, (std::vector<std::int32_t>{2, 1}));
            }),
        msg("program_discs_repeat", two + "program_discs = [1, 1]\n", discs_msg("1", 2)),
        msg("program_discs_past_end", two + "program_discs = [3]\n", discs_msg("3", 2)),
        msg("program_discs_zero", two + "program_discs = [0]\n", discs_msg("0", 2)),
        msg("program_discs_no_discs", "program_discs = [1]\n", discs_msg("1", 0)),
        // A value that only looks right in its low 32 bits is still refused.
        msg("program_discs_wide_value", two + "program_discs = [4294967297]\n", discs_msg("4294967297", 2)),
        toml_err("program_discs_string", "program_discs = [\"1\"]\n", "bad_cast to integer"),
        val("disc_crc_zero", "disc_crc = \"0\"\ndisc_sha1 = \"ABCdef\"\n",
            [](const GameConfig& g) {
                // The flag is what tells a stated CRC of 0 from no CRC at all, as the value is 0
                // in the row and could not show the difference by itself.
                EXPECT_TRUE(g.has_disc_crc);
                EXPECT_EQ(g.disc_crc, 0u);
                // Lowered like the other hashes, but six characters pass here, so the 64-character
                // rule of the SHA-256 and fingerprint lists does not extend to this key.
                EXPECT_EQ(g.disc_sha1, "abcdef");
            }),
        msg("disc_crc_not_hex", "disc_crc = \"xyz\"\n",
            "config field 'game.disc_crc': expected hex string, got 'xyz' (no hexadecimal digits)"),
        val("hashes_lowered",
            "required_disc_sha256 = [\"" + kHashUpper + "\"]\nrequired_disc_fps = [\"" + kHash + "\"]\n",
            [](const GameConfig& g) {
                ASSERT_EQ(g.required_disc_sha256.size(), 1u);
                // Hashes are stored in lowercase whatever the file used, so code that compares
                // them against lowercase text needs no case folding of its own.
                EXPECT_EQ(g.required_disc_sha256[0],
                          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
                EXPECT_EQ(g.required_disc_fps.size(), 1u);
            }),
        msg("sha256_empty_list", "required_disc_sha256 = []\n", "game.required_disc_sha256 must not be empty"),
        msg("fps_empty_list", "required_disc_fps = []\n", "game.required_disc_fps must not be empty"),
        msg("sha256_63_chars", "required_disc_sha256 = [\"" + kHash.substr(1) + "\"]\n",
            "game.required_disc_sha256 requires 64 hexadecimal characters per hash"),
        msg("fps_65_chars", "required_disc_fps = [\"" + kHash + "\", \"" + kHash + "0\"]\n",
            "game.required_disc_fps requires 64 hexadecimal characters per hash"),
        msg("sha256_non_hex", "required_disc_sha256 = [\"" + kHash.substr(1) + "g\"]\n",
            "game.required_disc_sha256 requires 64 hexadecimal characters per hash"),
        val("netplay_disc_keys",
            "[netplay]\ncontent_negotiation = true\nrequire_cue = true\nrequired_tracks = 3\n"
            "required_leadout_lba = 0\nrequired_disc_fp = \"ABC\"\nrequired_disc_fps = [\"X\", \"\"]\n",
            [](const GameConfig& g) {
                // As with the CRC, a lead-out address of 0 is a real requirement, and
                // has_required_leadout_lba is what records that it was given.
                EXPECT_TRUE(g.content_negotiation && g.require_cue && g.has_required_leadout_lba);
                EXPECT_EQ(g.required_tracks, 3);
                EXPECT_EQ(g.required_leadout_lba, 0u);
                EXPECT_EQ(g.required_disc_fp, "abc");
                // The [netplay] list goes to its own field, apart from the [game] list of the same
                // key name. It is lowered but not held to 64 characters: "X" becomes "x", and even
                // an empty entry keeps its place.
                EXPECT_EQ(g.netplay_required_disc_fps, (std::vector<std::string>{"x", ""}));
            }),
        val("netplay_viewport_only_keeps_disc_defaults", kViewport,
            [](const GameConfig& g) {
                // Having a [netplay] table at all must not switch on any disc requirement; each of
                // these needs its own key.
                EXPECT_FALSE(g.content_negotiation || g.require_cue || g.has_required_leadout_lba);
                EXPECT_EQ(g.required_tracks, 0);
                EXPECT_TRUE(g.netplay_required_disc_fps.empty());
            }),
        toml_err("required_tracks_string", "[netplay]\nrequired_tracks = \"3\"\n", "bad_cast to integer"),
    };
}

// Several rows break two rules at once and so fix which check comes first. Twenty sites under
// native_wide are over the limit of 16, yet the renderer is what gets reported. A state address
// with neither values nor viewport is reported as an incomplete pair, not as a missing viewport.
// An empty aspect counts as unset, while an empty renderer is refused.
std::vector<Row> viewport_rows() {
    return {
        val("viewport_lowered",
            "[netplay]\nlocal_viewport = \"Vertical_Split\"\nlocal_viewport_aspect = \"ADAPTIVE\"\n",
            [](const GameConfig& g) {
                // Words are lowered before they are checked, so mixed case is accepted and the
                // lowercase form is stored. Messages quote the lowered word too: "Horizontal" is
                // reported as 'horizontal'.
                EXPECT_EQ(g.local_viewport, "vertical_split");
                EXPECT_EQ(g.local_viewport_aspect, "adaptive");
            }),
        msg("viewport_unknown", "[netplay]\nlocal_viewport = \"Horizontal\"\n",
            "[netplay] local_viewport must be \"vertical_split\", got 'horizontal'"),
        msg("aspect_unknown", kViewport + "local_viewport_aspect = \"4:3\"\n",
            "[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '4:3'"),
        msg("aspect_without_viewport", "[netplay]\nlocal_viewport_aspect = \"16:9\"\n",
            "[netplay] local_viewport_aspect requires local_viewport"),
        val("empty_aspect_without_viewport", "[netplay]\nlocal_viewport = \"\"\nlocal_viewport_aspect = \"\"\n",
            [](const GameConfig& g) { EXPECT_TRUE(g.local_viewport.empty()); }),
        msg("renderer_empty", kViewport + "local_viewport_renderer = \"\"\n",
            "[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got ''"),
        msg("renderer_without_viewport", "[netplay]\nlocal_viewport_renderer = \"Native_Wide\"\n",
            "[netplay] local_viewport_renderer requires local_viewport"),
        msg("width_sites_native_wide", kViewport + "local_viewport_renderer = \"native_wide\"\n" + width_sites(20),
            "[netplay] local_viewport_width_sites requires projection renderer"),
        msg("width_sites_no_renderer", kViewport + width_sites(1),
            "[netplay] local_viewport_width_sites requires projection renderer"),
        msg("width_sites_17", kViewport + "local_viewport_renderer = \"projection\"\n" + width_sites(17),
            "[netplay] local_viewport_width_sites supports at most 16 sites"),
        val("width_sites_16", kViewport + "local_viewport_renderer = \"PROJECTION\"\n" + width_sites(16),
            [](const GameConfig& g) {
                EXPECT_EQ(g.local_viewport_renderer, "projection");
                // The limit is inclusive: 16 sites pass and 17 are refused. Duplicates are judged
                // by physical address, so 80010000 and 00010000 count as one site, although an
                // accepted address is stored as written, segment bits included.
                EXPECT_EQ(g.local_viewport_width_sites.size(), 16u);
            }),
        msg("width_sites_alias_duplicate",
            kViewport + "local_viewport_renderer = \"projection\"\nlocal_viewport_width_sites = [\"80010000\", "
                        "\"00010000\"]\n",
            "[netplay] duplicate local_viewport_width_sites address"),
        msg("width_sites_unaligned",
            kViewport + "local_viewport_renderer = \"projection\"\nlocal_viewport_width_sites = [\"80010002\"]\n",
            "[netplay] local_viewport_width_sites requires aligned main RAM addresses"),
        msg("width_sites_past_ram",
            kViewport + "local_viewport_renderer = \"projection\"\nlocal_viewport_width_sites = [\"80800000\"]\n",
            "[netplay] local_viewport_width_sites requires aligned main RAM addresses"),
        val("width_sites_kseg2_low_part_kept",
            kViewport + "local_viewport_renderer = \"projection\"\nlocal_viewport_width_sites = [\"C0001000\"]\n",
            [](const GameConfig& g) { EXPECT_EQ(g.local_viewport_width_sites, U32s{0xC0001000u}); }),
        msg("state_addr_alone", "[netplay]\nlocal_viewport_state_addr = \"800F0000\"\n",
            "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"),
        msg("state_values_alone", kViewport + "local_viewport_state_values = [\"1\"]\n",
            "[netplay] local_viewport_state_addr and local_viewport_state_values must be set together"),
        msg("state_without_viewport",
            "[netplay]\nlocal_viewport_state_addr = \"800F0000\"\n"
            "local_viewport_state_values = [\"1\"]\n",
            "[netplay] local_viewport_state_addr requires local_viewport"),
        msg("state_values_empty",
            kViewport + "local_viewport_state_addr = \"800F0000\"\nlocal_viewport_state_values = []\n",
            "[netplay] local_viewport_state_values must not be empty"),
        msg("state_addr_not_hex",
            kViewport + "local_viewport_state_addr = \"q\"\nlocal_viewport_state_values = [\"1\"]\n",
            "config field 'netplay.local_viewport_state_addr': expected hex string, got 'q' (no hexadecimal digits)"),
        val("state_gate",
            kViewport + "local_viewport_state_addr = \"800F0001\"\nlocal_viewport_state_values = [\"2\", "
                        "\"0x3\"]\n",
            [](const GameConfig& g) {
                // The odd address is deliberate input: the state address has no alignment rule,
                // unlike the width sites, where 80010002 is refused.
                EXPECT_EQ(g.local_viewport_state_addr, 0x800F0001u);
                // Values are read as hex with or without the 0x prefix, and keep their order.
                EXPECT_EQ(g.local_viewport_state_values, (U32s{2, 3}));
            }),
    };
}

// These rows build on kProgram through the raw helpers, because the shared game text already has a
// [ravedailer] table and TOML doesn't allow the same table twice. Order matters here as well: a
// patch's hex words are parsed before its id is checked for emptiness, and alignment is checked
// before a repeated id, so changing the sequence changes which message the user sees.
std::vector<Row> ravedailer_rows() {
    return {
        raw_msg("no_ravedailer", kProgram, "{path}: missing [ravedailer] block"),
        raw_msg("no_seeds", kProgram + "[ravedailer]\nstrict = false\n", "{path}: [ravedailer] missing 'seeds' field"),
        raw_val("defaults", rv(""),
                [](const GameConfig& g) {
                    EXPECT_EQ(g.seeds, g.project_root / "seeds.toml");
                    // With no out_dir key the output goes to "generated" under the project root.
                    EXPECT_EQ(g.out_dir, g.project_root / "generated");
                    EXPECT_TRUE(g.bios_thunks.empty() && g.bios_config.empty());
                    EXPECT_TRUE(g.strict);
                    EXPECT_EQ(g.discovery, "whole-image");
                    // Taken from the exe name when out_stem is absent; the OutStem rows cover the
                    // trimming.
                    EXPECT_EQ(g.out_stem, "MAIN");
                    EXPECT_TRUE(g.patches.empty() && g.load_charge_batch_funcs.empty());
                }),
        raw_val("set_mode_without_block", "[set]\ntitle = \"S\"\n[game]\n",
                [](const GameConfig& g) {
                    // A file with a [set] table may leave out [ravedailer] altogether, which is an
                    // error otherwise. The usual defaults for output folder, strictness and
                    // discovery still apply, but seeds and stem stay empty because nothing
                    // supplies them.
                    EXPECT_TRUE(g.seeds.empty());
                    EXPECT_EQ(g.out_dir, g.project_root / "generated");
                    EXPECT_TRUE(g.strict);
                    EXPECT_EQ(g.discovery, "whole-image");
                    EXPECT_TRUE(g.out_stem.empty() && g.patches.empty() && g.hot_funcs.empty());
                }),
        raw_val("paths_and_words",
                rv("bios_thunks = \"b/thunks.toml\"\nbios_config = \"/abs/bios.toml\"\nout_dir = \"out\"\n"
                   "strict = false\ndiscovery = \"reachable\"\nout_stem = \"game.exe\"\n"),
                [](const GameConfig& g) {
                    EXPECT_EQ(g.bios_thunks, g.project_root / "b/thunks.toml");
                    EXPECT_EQ(g.bios_config, "/abs/bios.toml");
                    EXPECT_EQ(g.out_dir, g.project_root / "out");
                    EXPECT_FALSE(g.strict);
                    // Matched with its case intact: "Reachable" is refused by the next row,
                    // whereas the viewport words are lowered first.
                    EXPECT_EQ(g.discovery, "reachable");
                    // A stem given by hand is used as written. "game.exe" keeps its ending, which
                    // would have been cut had the stem been derived from an exe of that name.
                    EXPECT_EQ(g.out_stem, "game.exe");
                }),
        raw_msg("discovery_caps", rv("discovery = \"Reachable\"\n"),
                "{path}: [ravedailer].discovery must be 'whole-image' or 'reachable'"),
        raw_val("patches_in_order", rv(patch("a", "80010000") + patch("b", "80010004") + "note = \"why\"\n"),
                [](const GameConfig& g) {
                    ASSERT_EQ(g.patches.size(), 2u);
                    EXPECT_EQ(g.patches[0].id, "a");
                    // The address is kept as written, with its segment bits. Only the duplicate
                    // check works on the physical address: 80010000, A0010000 and 00010000 all
                    // reduce to 0x00010000, so two patches at these addresses clash.
                    EXPECT_EQ(g.patches[1].address, 0x80010004u);
                    EXPECT_EQ(g.patches[1].replacement, 0x24020001u);
                    EXPECT_EQ(g.patches[1].note, "why");
                    // A note is optional and belongs to a single patch, so the one written after b
                    // doesn't reach a.
                    EXPECT_TRUE(g.patches[0].note.empty());
                }),
        raw_msg("patch_alias_is_one_site", rv(patch("a", "80010000") + patch("b", "00010000")),
                "{path}: duplicate [[ravedailer.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)"),
        raw_msg("patch_kseg1_alias", rv(patch("a", "A0010000") + patch("b", "0x80010000")),
                "{path}: duplicate [[ravedailer.patch]] physical address 0x00010000 (KUSEG/KSEG aliases are one site)"),
        raw_msg("patch_duplicate_id", rv(patch("a", "80010000") + patch("a", "80010004")),
                "{path}: duplicate [[ravedailer.patch]] id 'a'"),
        raw_msg("patch_unaligned_before_duplicate_id", rv(patch("a", "80010000") + patch("a", "80010006")),
                "{path}: ravedailer patch 'a' address 0x80010006 is not instruction-aligned"),
        raw_msg("patch_empty_id", rv(patch("", "80010000")), "ravedailer.patch.id must not be empty"),
        raw_msg("patch_bad_expected_before_empty_id",
                rv("[[ravedailer.patch]]\nid = \"\"\naddress = \"80010000\"\nexpected = \"-\"\nreplacement = \"0\"\n"),
                "config field 'ravedailer.patch.expected': expected hex string, got '-' (no hexadecimal digits)"),
        raw_toml_err("patch_missing_replacement",
                     rv("[[ravedailer.patch]]\nid = \"a\"\naddress = \"80010000\"\nexpected = \"0\"\n"),
                     "key \"replacement\" not found"),
        raw_val("mod_sites_and_lists",
                rv("mod_instruction_sites = [\"A0010000\", \"00010000\", \"00010000\", \"20000004\"]\n"
                   "mod_function_entry_funcs = [\"80020000\"]\nhot_funcs = [\"1\", \"2\", \"3\"]\n"
                   "load_charge_batch = true\n"),
                [](const GameConfig& g) {
                    // No duplicates are removed, unlike patches, where an alias is an error:
                    // A0010000 and the two copies of 00010000 name one physical word, yet all four
                    // entries stay. 20000004, in KUSEG, passes too, while C0001000 is refused here
                    // although the viewport width sites accept it.
                    EXPECT_EQ(g.mod_instruction_sites.size(), 4u);
                    EXPECT_EQ(g.mod_function_entry_funcs, U32s{0x80020000u});
                    EXPECT_TRUE(g.load_charge_batch);
                    // With batching on and no list of its own, the batch takes over hot_funcs. The
                    // two rows below pin the other cases: batching off leaves the list empty even
                    // though hot_funcs is set, and an explicit list replaces hot_funcs instead of
                    // adding to it.
                    EXPECT_EQ(g.load_charge_batch_funcs, (U32s{1, 2, 3}));
                }),
        raw_val("batch_off_keeps_funcs_empty", rv("hot_funcs = [\"1\"]\nload_charge_batch = false\n"),
                [](const GameConfig& g) { EXPECT_TRUE(g.load_charge_batch_funcs.empty()); }),
        raw_val("batch_own_funcs",
                rv("hot_funcs = [\"1\"]\nload_charge_batch = true\nload_charge_batch_funcs = [\"9\"]\n"),
                [](const GameConfig& g) { EXPECT_EQ(g.load_charge_batch_funcs, U32s{9}); }),
        raw_msg("mod_site_kseg2", rv("mod_instruction_sites = [\"C0001000\"]\n"),
                "mod instruction site must be aligned main RAM"),
        raw_msg("mod_site_past_ram", rv("mod_instruction_sites = [\"80800000\"]\n"),
                "mod instruction site must be aligned main RAM"),
        raw_msg("mod_site_unaligned", rv("mod_instruction_sites = [\"80010001\"]\n"),
                "mod instruction site must be aligned main RAM"),
        // The second half is read after [data_shards]: its errors come later.
        raw_msg("data_shards_before_second_half",
                rv("mod_instruction_sites = [\"80800000\"]\n") + "[data_shards]\nfuncs = [\"z\"]\n",
                "config field 'data_shards.funcs': expected hex string, got 'z' (no hexadecimal digits)"),
    };
}

// Bodies here open their own root tables after the shared text. The last row does the reverse and
// puts load_accel = 1 in front, because a bare key is a root key only before the first table
// header; placed after it, the key would fall into [game] and the type error would not arise.
std::vector<Row> root_table_rows() {
    return {
        val("offer_vulkan", "[video]\noffer_vulkan = true\n", [](const GameConfig& g) { EXPECT_TRUE(g.offer_vulkan); }),
        val("video_runtime_keys_only", "[video]\nvsync = \"on\"\n",
            [](const GameConfig& g) { EXPECT_FALSE(g.offer_vulkan); }),
        val("data_shards", "[data_shards]\nfuncs = [\"80030000\", \"3\"]\n",
            [](const GameConfig& g) {
                // "3" is accepted as it stands, so these addresses are parsed as hex without an
                // alignment or segment check.
                EXPECT_EQ(g.data_shard_funcs, (U32s{0x80030000u, 3}));
            }),
        val("data_shards_empty", "[data_shards]\nfuncs = []\n",
            [](const GameConfig& g) { EXPECT_TRUE(g.data_shard_funcs.empty()); }),
        msg("vsync_query_only_func", "[load_accel.vsync_query]\nfunc = \"80020000\"\n",
            "{path}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
            "timer1_cache_addr must be set together"),
        val("vsync_query_full",
            "[load_accel.vsync_query]\n" + kVsyncFive +
                "event_horizon_sites = [\"80020010\"]\nevent_horizon_any = true\n",
            [](const GameConfig& g) {
                EXPECT_EQ(g.vsync_query_func, 0x80020000u);
                EXPECT_EQ(g.vsync_query_counter_addr, 0x800A0000u);
                EXPECT_EQ(g.vsync_query_gpustat_ptr_addr, 0x800A0004u);
                EXPECT_EQ(g.vsync_query_timer1_ptr_addr, 0x800A0008u);
                EXPECT_EQ(g.vsync_query_timer1_cache_addr, 0x800A000Cu);
                EXPECT_EQ(g.event_horizon_sites, U32s{0x80020010u});
                // The two site lists are separate: filling event_horizon_sites leaves the extra
                // list empty.
                EXPECT_TRUE(g.event_horizon_extra_sites.empty());
                EXPECT_TRUE(g.event_horizon_any);
            }),
        val("vsync_query_lists_without_five_ignored",
            "[load_accel.vsync_query]\nevent_horizon_sites = [\"zz\"]\nevent_horizon_any = true\n",
            [](const GameConfig& g) {
                // A function address of 0 means that no query is configured. Giving none of the
                // five addresses is allowed; giving just some of them is an error.
                EXPECT_EQ(g.vsync_query_func, 0u);
                // "zz" is not hex, so accepting this file shows that the list isn't even parsed
                // unless the five addresses are there. With them present, a bad entry is refused,
                // as in vsync_query_bad_hex.
                EXPECT_TRUE(g.event_horizon_sites.empty());
                EXPECT_FALSE(g.event_horizon_any);
            }),
        val("load_accel_without_vsync_query", "[load_accel]\nother = 1\n",
            [](const GameConfig& g) { EXPECT_EQ(g.vsync_query_func, 0u); }),
        msg("vsync_query_bad_hex", "[load_accel.vsync_query]\n" + kVsyncFive + "event_horizon_extra_sites = [\"\"]\n",
            "config field 'load_accel.vsync_query.event_horizon_extra_sites': expected hex string, got '' (no "
            "hexadecimal digits)"),
        raw_toml_err("load_accel_not_table", "load_accel = 1\n" + kGame, "bad_cast to table"),
    };
}

// The stem drops the folder and one final .exe or .bin in any letter case; another ending stays,
// so "game.elf" is unchanged. Only the last ending goes: "SLUS_000.01.exe" keeps ".01". A name
// that is nothing but ".bin" leaves an empty stem, and this is accepted.
std::vector<Row> out_stem_rows() {
    std::vector<Row> r;
    const std::pair<const char*, const char*> cases[] = {
        {"bin/SLUS_000.01.exe", "SLUS_000.01"},
        {"MAIN.Exe", "MAIN"},
        {"dir/boot.Bin", "boot"},
        {"game.elf", "game.elf"},
        {"noext", "noext"},
        {".bin", ""},
    };
    // Rows are named by number because the exe names hold dots and slashes, which googletest
    // doesn't accept in a parameter name.
    int i = 0;
    for (const auto& [exe, stem] : cases) {
        // C++17 doesn't let a lambda capture a structured binding, so the stem is copied into a
        // plain variable. Capturing that by value also keeps the text alive after this function
        // has returned, when the check runs.
        std::string expected = stem;
        r.push_back(raw_val("out_stem_" + std::to_string(i++),
                            std::string("[game]\nname = \"T\"\nexe = \"") + exe +
                                "\"\nload_address = \"0\"\nentry_pc = \"0\"\ntext_size = \"0\"\nstack_base = \"0\"\n" +
                                kSeeds,
                            [expected](const GameConfig& g) { EXPECT_EQ(g.out_stem, expected); }));
    }
    return r;
}

// One fixture serves all five groups. The instantiation prefix keeps them apart in test names, so
// a row name has to be unique only within its own group.
class IdentityRow : public ::testing::TestWithParam<Row> {};
TEST_P(IdentityRow, ReadsOrRefuses) { run_row(GetParam()); }

// The row name becomes part of the test name, so it may hold only letters, digits and underscores;
// googletest stops the program on an invalid or repeated one.
auto row_name = [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; };
INSTANTIATE_TEST_SUITE_P(DiscIdentity, IdentityRow, ::testing::ValuesIn(disc_identity_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(NetplayViewport, IdentityRow, ::testing::ValuesIn(viewport_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Ravedailer, IdentityRow, ::testing::ValuesIn(ravedailer_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(OutStem, IdentityRow, ::testing::ValuesIn(out_stem_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(RootTables, IdentityRow, ::testing::ValuesIn(root_table_rows()), row_name);

} // namespace
