// [widescreen] with its cull lists and site tables, [draw_distance],
// [quality] and [mod_immediate]: one row per rule.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "game_toml_rows.h"

namespace {

using namespace config_test;
using VAVAdadizV4::GameConfig;
using U32s = std::vector<std::uint32_t>;

// MIPS I words.
std::uint32_t itype(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t imm) {
    // Shifts bind tighter than |, so the fields pack as op at bit 26, rs at 21 and rt at 16. imm
    // is masked because a value wider than 16 bits would spill into rt; op, rs and rt are not
    // masked, so callers keep them within 6, 5 and 5 bits. itype(9, 4, 2, 16) gives 0x24820010.
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFFu);
}
// Arguments come in encoding order, rs, rt, rd, while assembly writes the destination first:
// rtype(9, 12, 8, 0, kAnd) is AND $8,$9,$12.
std::uint32_t rtype(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t shamt, std::uint32_t funct) {
    // The major opcode of these words is 0, so nothing is placed above rs. rtype(4, 5, 2, 0, 0x2B)
    // gives 0x0085102B.
    return rs << 21 | rt << 16 | rd << 11 | shamt << 6 | funct;
}
// Eight upper-case digits with leading zeros. The expected messages are built with this too, so
// the width matters: 0x10000 has to come out as 00010000.
std::string hx(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}
// Addresses and instruction words are written in the TOML as quoted hex strings without a 0x
// prefix.
std::string q(std::uint32_t v) { return "\"" + hx(v) + "\""; }

// Funct codes, passed as the last argument of rtype().
constexpr std::uint32_t kAnd = 0x24, kSlt = 0x2A, kSltu = 0x2B;
// BNE $2,$0: a non-zero rs and a zero rt, the form that the masked_reject rows accept.
const std::uint32_t kBne = itype(5, 2, 0, 0x10);
// SLTU $2,$4,$5 with every register non-zero and no shift amount, so one word satisfies the
// packed_x, keep and scale tables alike.
const std::uint32_t kSltuWord = rtype(4, 5, 2, 0, kSltu);

// Writes one array-of-tables entry; joining several results adds entries in the order written.
// extra has to end with a newline, or the header of the next entry would land on the same line.
std::string site(const std::string& table, std::uint32_t addr, std::uint32_t expected, const std::string& extra = "") {
    return "[[" + table + "]]\naddress = " + q(addr) + "\nexpected = " + q(expected) + "\n" + extra;
}
// Builds n entries that differ just in address, for the rows that probe a table's size limit.
std::string sites(const std::string& table, int n, std::uint32_t expected, const std::string& extra) {
    std::string out;
    // Steps one instruction at a time, which keeps the addresses aligned and distinct: 256 entries
    // end at 0x800103FC, and the 257th sits at 0x80010400.
    for (int i = 0; i < n; ++i) out += site(table, 0x80010000u + 4u * static_cast<std::uint32_t>(i), expected, extra);
    return out;
}

// The fold AND $8,$9,$12 / AND $8,$10,$8 / AND $8,$11,$8, then BNE $8,$0.
struct Sxy {
    // The defaults form a valid site, so a row that changes one member shows the effect of that
    // change. kind decides how many registers, addresses and words the entry needs: three for tri,
    // four for quad.
    std::string kind = "tri";
    // Raw TOML text. Entry i belongs to fold i: register 9 is read by the first AND, 10 by the
    // second and 11 by the third.
    std::string regs = "[9, 10, 11]";
    // Addresses of the ANDs, one instruction apart; they have to ascend and stay in one segment.
    U32s folds{0x80020000, 0x80020004, 0x80020008};
    // The first AND brings in the mask register 12. The later ones read $8, the result so far,
    // together with the next vertex register.
    U32s words{rtype(9, 12, 8, 0, kAnd), rtype(10, 8, 8, 0, kAnd), rtype(11, 8, 8, 0, kAnd)};
    // The instruction directly after the last AND, well inside the limit of 4 instructions.
    std::uint32_t consumer = 0x8002000C;
    // BNE $8,$0 tests the folded value against zero; BEQ is accepted as well.
    std::uint32_t consumer_word = itype(5, 8, 0, 0x20);

    // Renders the members as they stand and checks nothing, so a broken combination reaches the
    // loader unchanged.
    std::string toml() const {
        std::string f, w;
        // The separator goes before each entry but the first. Addresses and words have separate
        // loops, so neither list's length depends on the other.
        for (std::size_t i = 0; i < folds.size(); ++i) f += (i ? ", " : "") + q(folds[i]);
        for (std::size_t i = 0; i < words.size(); ++i) w += (i ? ", " : "") + q(words[i]);
        return "[[widescreen.cull.sxy]]\nkind = \"" + kind + "\"\nvertex_regs = " + regs + "\nfold_addresses = [" + f +
               "]\nfold_expected = [" + w + "]\nconsumer_address = " + q(consumer) +
               "\nconsumer_expected = " + q(consumer_word) + "\n";
    }
    // Returns a moved copy and leaves this object alone. The folds are packed one instruction
    // apart from base, which drops any custom spacing, and the instruction words stay the same.
    // at(0x80020040) puts the folds at 40, 44 and 48 and the consumer at 4C.
    Sxy at(std::uint32_t base) const {
        Sxy s = *this;
        for (std::size_t i = 0; i < s.folds.size(); ++i) s.folds[i] = base + 4u * static_cast<std::uint32_t>(i);
        // Placed right after the last fold however many there are, so a moved site stays one
        // contiguous block.
        s.consumer = base + 4u * static_cast<std::uint32_t>(s.folds.size());
        return s;
    }
};

// Lets a row state just its difference from the valid default site. change receives the copy by
// reference, and the result is returned by value for toml() to be called on.
template <class F>
Sxy sxy_with(F change) {
    Sxy s;
    change(s);
    return s;
}

// {path} is part of the text at this point, not a value filled in by these helpers.
const std::string kSxyErr = "{path}: [[widescreen.cull.sxy]] ";

// Builds an aspect-cone table whose shared settings are valid. keys goes ahead of tail because
// TOML assigns keys written after a [[...sites]] header to that site. The default tail supplies an
// empty sites array; rows that write site entries replace it, since TOML does not let one name be
// both an inline array and an array of tables.
std::string cone(const std::string& keys, const std::string& tail = "sites = []\n") {
    return "[widescreen.cull.aspect_cone]\nforward_addr = \"800B0000\"\nobject_type_offset = 12\nobject_reg = 16\n"
           "x_reg = 8\nz_reg = 9\ny_reg = 10\nqueue_count_addrs = [\"800C0000\", \"800C0002\", \"800C0004\"]\n"
           "queue_capacities = [32767, 1, 100]\nqueue_type_masks = [\"1\", \"2\", \"4\"]\n" +
           keys + tail;
}
// The aspect-cone table with one of its written values replaced.
std::string cone_with(const std::string& from, const std::string& to, const std::string& keys = "") {
    // keys is added before the replacement, so the search covers it as well.
    std::string text = cone(keys);
    // Replaces the first match. If from is not in the text, find returns npos and replace throws
    // std::out_of_range, so a row that no longer matches cone() cannot quietly test the unmodified
    // table.
    text.replace(text.find(from), from.size(), to);
    return text;
}
// Prefix for faults in the shared settings; faults in a single site use the next one.
const std::string kCone = "{path}: [widescreen.cull.aspect_cone] ";
const std::string kConeSite = "{path}: [[widescreen.cull.aspect_cone.sites]] ";
// SLTI $3,$2,512. The quotes are already included, so rows append it without q(). Its immediate,
// 512, serves as the site's threshold when none is given.
const std::string kSlti512 = q(itype(0x0A, 2, 3, 0x200));

// reg and max are text, which lets a row write a number that no 32-bit parameter could carry, such
// as 2147483648.
std::string clamp(std::uint32_t addr, std::uint32_t word, const std::string& reg, const std::string& max = "100") {
    return "[[draw_distance.clamp]]\naddress = " + q(addr) + "\nexpected = " + q(word) + "\nreg = " + reg +
           "\nmax = " + max + "\n";
}
// group and values are pasted in as text, so rows can give negative numbers, 4294967296, an empty
// list or a float.
std::string imm_site(std::uint32_t addr, std::uint32_t word, const std::string& group, const std::string& values) {
    return "[[mod_immediate.sites]]\naddress = " + q(addr) + "\nexpected = " + q(word) + "\ngroup = " + group +
           "\nvalues = " + values + "\n";
}
// Reads register 4 and writes register 2. The clamp rows depend on that difference: reg 4 is
// accepted and reg 2 is refused.
const std::uint32_t kAddiu = itype(9, 4, 2, 16); // ADDIU $2,$4,16
// Repeats the address as the row wrote it, segment bits included.
std::string imm_msg(std::uint32_t addr, const std::string& why) {
    return "{path}: mod_immediate site 0x" + hx(addr) + ": " + why;
}

// val rows carry a document and checks on the loaded fields; msg rows carry a document and its
// error text. An anchor of "0" counts as missing. The HUD range is compared unsigned: 80000000 to
// 7FFFFFFF is reversed, though it would ascend as signed numbers, and native_wide = false does not
// skip the check. 4294967396 is 2^32 + 100, so it would look like a valid 100 if cut to 32 bits
// before the range test.
std::vector<Row> plain_rows() {
    return {
        val("absent_table_defaults", "",
            [](const GameConfig& g) {
                // An empty document still gives usable settings; these two switches are on unless
                // a key turns them off.
                EXPECT_TRUE(g.native_wide && g.offer);
                EXPECT_FALSE(g.full_2d || g.adaptive_view || g.offer_ultrawide || g.auto_ui_in_place);
                // The default lists matter later: a [widescreen.cull] table without these keys has
                // to leave them in place.
                EXPECT_EQ(g.screen_w_imms, (U32s{320, 321}));
                EXPECT_EQ(g.screen_h_imms, (U32s{224, 241}));
                EXPECT_EQ(g.aspect_cone.forward_offsets, (std::array<std::uint32_t, 3>{0, 2, 4}));
                // Shown again in bg2d_values, where a partly filled [widescreen.bg2d] keeps this
                // default.
                EXPECT_EQ(g.bg2d.layer_base, 0x800971F8u);
                EXPECT_EQ(g.bg2d.packet_cap, 1000u);
            }),
        val("plain_keys",
            "[widescreen]\nsprite_tag_funcs = [\"80030000\", \"80030000\"]\nsprite_anchor_addr = \"800F0000\"\n"
            "auto_ui_anchor = \"in_place\"\nauto_ui_size = \"proportional\"\nfull_2d = true\nnative_wide = false\n"
            "gameplay_state_addr = \"800E0000\"\ngameplay_state_values = [\"1\", \"1\"]\n"
            "nw_left_hud_packet_lo = \"10\"\nnw_left_hud_packet_hi = \"20\"\nnw_textured_edge_scale = 400\n"
            "offer = false\nadaptive_view = true\n",
            [](const GameConfig& g) {
                // A repeated address is kept twice: this list is neither deduplicated nor refused.
                EXPECT_EQ(g.sprite_tag_funcs, (U32s{0x80030000, 0x80030000}));
                EXPECT_TRUE(g.auto_ui_in_place && g.auto_ui_proportional && g.full_2d && g.adaptive_view);
                // Both are true by default, so false here proves that the keys were read.
                EXPECT_FALSE(g.native_wide || g.offer);
                // Repeated values are accepted here too; the rules for this list are that it is
                // not empty and comes with gameplay_state_addr.
                EXPECT_EQ(g.gameplay_state_values, (U32s{1, 1}));
                // The string "20" is read as hexadecimal, so the result is 32.
                EXPECT_EQ(g.nw_left_hud_packet_hi, 0x20u);
                // A plain decimal integer, at the top of the allowed range 100 to 400; 401 is
                // refused below.
                EXPECT_EQ(g.nw_textured_edge_scale, 400);
            }),
        val("empty_tags_need_no_anchor", "[widescreen]\nsprite_tag_funcs = []\n",
            [](const GameConfig& g) { EXPECT_TRUE(g.sprite_tag_funcs.empty()); }),
        msg("tags_without_anchor", "[widescreen]\nsprite_tag_funcs = [\"80030000\"]\n",
            "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"),
        msg("tags_with_zero_anchor", "[widescreen]\nsprite_tag_funcs = [\"80030000\"]\nsprite_anchor_addr = \"0\"\n",
            "{path}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr"),
        msg("anchor_word_case", "[widescreen]\nauto_ui_anchor = \"Edges\"\n",
            "{path}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"Edges\""),
        msg("size_word", "[widescreen]\nauto_ui_size = \"\"\n",
            "{path}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"\""),
        msg("gate_values_alone", "[widescreen]\ngameplay_state_values = [\"1\"]\n",
            "{path}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together"),
        msg("gate_values_empty", "[widescreen]\ngameplay_state_addr = \"800E0000\"\ngameplay_state_values = []\n",
            "{path}: [widescreen] gameplay_state_values must not be empty"),
        msg("hud_range_alone", "[widescreen]\nnw_left_hud_packet_hi = \"20\"\n",
            "{path}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together"),
        msg("hud_range_unsigned_order",
            "[widescreen]\nnative_wide = false\nnw_left_hud_packet_lo = \"80000000\"\nnw_left_hud_packet_hi = "
            "\"7FFFFFFF\"\n",
            "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"),
        msg("hud_range_equal", "[widescreen]\nnw_left_hud_packet_lo = \"20\"\nnw_left_hud_packet_hi = \"20\"\n",
            "{path}: [widescreen] nw_left_hud_packet range is empty or reversed"),
        msg("edge_scale_99", "[widescreen]\nnw_textured_edge_scale = 99\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        msg("edge_scale_401", "[widescreen]\nnw_textured_edge_scale = 401\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        msg("edge_scale_negative", "[widescreen]\nnw_textured_edge_scale = -1\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        msg("edge_scale_wraps_to_100", "[widescreen]\nnw_textured_edge_scale = 4294967396\n",
            "{path}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]"),
        toml_err("bool_as_integer", "[widescreen]\nfull_2d = 1\n", "bad_cast to boolean"),
    };
}

// Covers the plain address lists and the pixel settings of [widescreen.cull]. Each numeric limit
// is tried on both sides: 1024 loads and 1025 does not, 256 loads and 257 does not. A bad entry in
// a list is reported with the full key name and the offending text.
std::vector<Row> cull_list_rows() {
    return {
        val("lists_as_written",
            "[widescreen.cull]\nbias_sites = [\"80010008\", \"A0010008\", \"80010000\", \"80010008\"]\n"
            "branch_keep_sites = [\"1\"]\nbgez_sites = [\"2\"]\nclip_edge_x_load_sites = [\"3\"]\nclip_edge_width = "
            "1024\n"
            "guard_pixels = 256\nactivation_guard_pixels = 0\nscreen_w_imms = []\n",
            [](const GameConfig& g) {
                // Order, repeats and segment bits all survive. 80010008 and A0010008 reach the
                // same memory on this CPU, yet both stay, unlike in the site tables, which refuse
                // such a pair.
                EXPECT_EQ(g.bias_sites, (U32s{0x80010008, 0xA0010008, 0x80010000, 0x80010008}));
                // Address 1 is not a multiple of 4, so this list has no alignment check.
                EXPECT_EQ(g.branch_keep_sites, U32s{1});
                EXPECT_EQ(g.clip_edge_x_load_sites, U32s{3});
                // 1024 is the largest accepted width.
                EXPECT_EQ(g.clip_edge_width, 1024);
                // 256 is the largest accepted guard; the activation guard of 0 in the same
                // document is the smallest.
                EXPECT_EQ(g.guard_pixels, 256);
                // A list written as [] replaces the default 320, 321 instead of falling back to
                // it.
                EXPECT_TRUE(g.screen_w_imms.empty());
                // The height list was not written, so it keeps its default: the two lists are
                // handled independently.
                EXPECT_EQ(g.screen_h_imms, (U32s{224, 241}));
            }),
        val("only_auto_backdrop", "[widescreen.cull]\nauto_backdrop = true\n",
            [](const GameConfig& g) {
                EXPECT_TRUE(g.auto_backdrop);
                // Turning on auto_backdrop does not turn on auto_screen_x.
                EXPECT_FALSE(g.auto_screen_x);
                // 0 is what an absent key leaves. Writing 0 explicitly is refused, so the range
                // check applies to a key that is present.
                EXPECT_EQ(g.clip_edge_width, 0);
                // The table exists but lacks this key, so the default list stays.
                EXPECT_EQ(g.screen_w_imms, (U32s{320, 321}));
            }),
        msg("clip_edge_width_zero", "[widescreen.cull]\nclip_edge_width = 0\n",
            "{path}: [widescreen.cull] clip_edge_width must be 1..1024"),
        msg("clip_edge_width_1025", "[widescreen.cull]\nclip_edge_width = 1025\n",
            "{path}: [widescreen.cull] clip_edge_width must be 1..1024"),
        msg("guard_257", "[widescreen.cull]\nguard_pixels = 257\n",
            "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"),
        msg("guard_negative", "[widescreen.cull]\nguard_pixels = -1\n",
            "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"),
        // Only the low 32 bits of this are 16; the key is still out of range.
        msg("guard_wraps_to_16", "[widescreen.cull]\nguard_pixels = 4294967312\n",
            "{path}: [widescreen.cull] guard_pixels must be in [0, 256]"),
        msg("activation_guard_257", "[widescreen.cull]\nactivation_guard_pixels = 257\n",
            "{path}: [widescreen.cull] activation_guard_pixels must be in [0, 256]"),
        msg("list_bad_hex", "[widescreen.cull]\ndepth_sites = [\"80010000\", \"x\"]\n",
            "config field 'widescreen.cull.depth_sites': expected hex string, got 'x' (no hexadecimal digits)"),
        toml_err("list_not_array", "[widescreen.cull]\ndepth_sites = \"80010000\"\n", "bad_cast to array"),
    };
}

// Each table has its own instruction shape, limits and duplicate check. Duplicates are matched
// across segments: 80010000, A0010000 and 00010000 are one location, and where the message gives
// an address it is the later one as written. The last row puts one address in all six tables and
// loads, so duplicates are counted per table. Several rows break two rules at once to pin which is
// reported first; keep both faults when editing them.
std::vector<Row> site_table_rows() {
    // Accepts LUI, or ADDIU/ORI that loads a non-zero constant from $zero into a real register.
    const std::string sxb = "widescreen.signed_x_bound";
    // Limited to 256 sites. When the 257th entry repeats the first one's location, the duplicate
    // is reported and not the count, so the duplicate test has to run before the limit test.
    const std::string mr = "widescreen.cull.masked_reject";
    // Also limited to 256 sites. The shift-amount bits have to be zero: the SLTU word with shamt 1
    // is refused.
    const std::string px = "widescreen.cull.packed_x";
    // result has to be 0 or 1 before any narrowing: 4294967297 is 2^32 + 1 and would pass as 1 in
    // 32 bits.
    const std::string keep = "widescreen.cull.keep";
    // operand is checked before the instruction word: the row with "RS" also has word 0, and the
    // operand is what gets reported. The names are case-sensitive.
    const std::string scale = "widescreen.cull.scale";
    // The immediate is signed, so 0xFFFF is -1 and falls below 1; 1023 passes and 1024 does not.
    // Here the word is checked before the alignment: with address 80010002 and immediate 0, the
    // message is about the word. A destination of $zero is allowed.
    const std::string angle = "widescreen.cull.angle";
    // One message serves several conditions, so each row using it breaks a single one: BEQ instead
    // of BNE, BGEZ (rt 1) instead of BLTZ (rt 0), rs zero, mask zero, or an address off by 2.
    const std::string kMr = "masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask";
    // Shared in the same way by the shift-amount, SLT and zero-register rows.
    const std::string kPx = "packed_x needs aligned SLTU rd,rs,rt with nonzero registers";
    // ADDI, opcode 8, is refused although ADDIU, opcode 9, is accepted.
    const std::string kSxbOp = "{path}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI";
    // The smallest mask that passes; zero is refused.
    const std::string mask1 = "reject_mask = \"1\"\n";
    return {
        val("signed_bound_kinds",
            site(sxb, 0x80010001, itype(0x0F, 0, 0, 0x1234)) + site(sxb, 0x80010004, itype(0x0D, 0, 3, 0x8000)),
            [](const GameConfig& g) {
                // The LUI word has rt 0 and still loads: the rule against writing $zero covers
                // ADDIU and ORI here. The ORI immediate 0x8000 passes as non-zero.
                ASSERT_EQ(g.signed_x_bound_sites.size(), 2u);
                // An odd address loads and is stored unchanged; this table does not ask for
                // alignment.
                EXPECT_EQ(g.signed_x_bound_sites[0].address, 0x80010001u);
            }),
        msg("signed_bound_addi", site(sxb, 0x80010000, itype(0x08, 0, 3, 1)), kSxbOp),
        msg("signed_bound_rs", site(sxb, 0x80010000, itype(0x09, 1, 3, 1)),
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"),
        msg("signed_bound_rt_zero", site(sxb, 0x80010000, itype(0x09, 0, 0, 1)),
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"),
        msg("signed_bound_zero_edge", site(sxb, 0x80010000, itype(0x09, 0, 3, 0)),
            "{path}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"),
        msg("signed_bound_alias",
            site(sxb, 0x80010000, itype(0x0F, 0, 3, 1)) + site(sxb, 0x00010000, itype(0x0F, 0, 3, 1)),
            "{path}: duplicate [[widescreen.signed_x_bound]] address 0x00010000"),
        val("masked_reject_256", sites(mr, 256, kBne, mask1),
            [](const GameConfig& g) { EXPECT_EQ(g.masked_reject_sites.size(), 256u); }),
        msg("masked_reject_257", sites(mr, 257, kBne, mask1), "masked_reject supports at most 256 sites"),
        msg("masked_reject_257th_duplicate", sites(mr, 256, kBne, mask1) + site(mr, 0xA0010000, kBne, mask1),
            "duplicate masked_reject address"),
        val("masked_reject_bltz", site(mr, 0x80010000, itype(1, 3, 0, 8), mask1),
            [](const GameConfig& g) { EXPECT_EQ(g.masked_reject_sites.at(0).reject_mask, 1u); }),
        msg("masked_reject_beq", site(mr, 0x80010000, itype(4, 2, 0, 8), mask1), kMr),
        msg("masked_reject_bgez", site(mr, 0x80010000, itype(1, 3, 1, 8), mask1), kMr),
        msg("masked_reject_rs_zero", site(mr, 0x80010000, itype(1, 0, 0, 8), mask1), kMr),
        msg("masked_reject_mask_zero", site(mr, 0x80010000, kBne, "reject_mask = \"0\"\n"), kMr),
        msg("masked_reject_unaligned", site(mr, 0x80010002, kBne, mask1), kMr),
        val("packed_x_256", sites(px, 256, kSltuWord, ""),
            [](const GameConfig& g) { EXPECT_EQ(g.packed_x_sites.size(), 256u); }),
        msg("packed_x_257", sites(px, 257, kSltuWord, ""), "packed_x supports at most 256 sites"),
        msg("packed_x_alias", site(px, 0x80010000, kSltuWord) + site(px, 0x00010000, kSltuWord),
            "duplicate packed_x address"),
        msg("packed_x_shamt", site(px, 0x80010000, rtype(4, 5, 2, 1, kSltu)), kPx),
        msg("packed_x_slt", site(px, 0x80010000, rtype(4, 5, 2, 0, kSlt)), kPx),
        msg("packed_x_rs_zero", site(px, 0x80010000, rtype(0, 5, 2, 0, kSltu)), kPx),
        val("keep_kinds",
            site(keep, 0x80010001, rtype(4, 5, 2, 3, kSltu), "result = 1\n") +
                site(keep, 0x80010008, itype(0x0B, 4, 2, 5), "result = 0\n"),
            [](const GameConfig& g) {
                // The first site has an odd address and shift amount 3, and both are accepted, so
                // this check is looser than the one for packed_x. The second site covers the
                // immediate form, SLTIU.
                ASSERT_EQ(g.cull_keep_sites.size(), 2u);
                EXPECT_EQ(g.cull_keep_sites[0].result, 1u);
            }),
        msg("keep_not_compare", site(keep, 0x80010000, itype(0x09, 4, 2, 5), "result = 1\n"),
            "{path}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"),
        msg("keep_result_2", site(keep, 0x80010000, kSltuWord, "result = 2\n"),
            "{path}: [[widescreen.cull.keep]] result must be 0 or 1"),
        msg("keep_result_negative", site(keep, 0x80010000, kSltuWord, "result = -1\n"),
            "{path}: [[widescreen.cull.keep]] result must be 0 or 1"),
        msg("keep_result_wraps_to_1", site(keep, 0x80010000, kSltuWord, "result = 4294967297\n"),
            "{path}: [[widescreen.cull.keep]] result must be 0 or 1"),
        msg("keep_alias",
            site(keep, 0x80010000, kSltuWord, "result = 1\n") + site(keep, 0xA0010000, kSltuWord, "result = 0\n"),
            "{path}: duplicate [[widescreen.cull.keep]] address 0xA0010000"),
        val("scale_ok", site(scale, 0x80010002, rtype(4, 5, 2, 0, kSlt), "operand = \"rt\"\nhalf_extent = 1024\n"),
            [](const GameConfig& g) {
                // "rt" is stored as 1.
                EXPECT_EQ(g.cull_scale_sites.at(0).operand, 1u);
                // 1024 is the upper limit and 0 is refused. The address ends in 2, so this table
                // does not require instruction alignment.
                EXPECT_EQ(g.cull_scale_sites.at(0).half_extent, 1024);
            }),
        msg("scale_operand_before_word", site(scale, 0x80010000, 0, "operand = \"RS\"\nhalf_extent = 8\n"),
            "{path}: [[widescreen.cull.scale]] operand must be rs or rt"),
        msg("scale_half_extent", site(scale, 0x80010000, kSltuWord, "operand = \"rs\"\nhalf_extent = 0\n"),
            "{path}: [[widescreen.cull.scale]] half_extent must be 1..1024"),
        msg("scale_not_slt", site(scale, 0x80010000, itype(0x0A, 4, 2, 1), "operand = \"rs\"\nhalf_extent = 8\n"),
            "{path}: [[widescreen.cull.scale]] expected must be SLT/SLTU"),
        val("angle_rt_zero", site(angle, 0x80010000, itype(8, 0, 0, 1023)),
            [](const GameConfig& g) { EXPECT_EQ(g.cull_angle_sites.size(), 1u); }),
        msg("angle_imm_1024", site(angle, 0x80010000, itype(9, 0, 2, 1024)),
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        msg("angle_imm_negative", site(angle, 0x80010000, itype(9, 0, 2, 0xFFFF)),
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        msg("angle_unaligned", site(angle, 0x80010002, itype(9, 0, 2, 5)),
            "{path}: cull-angle address 0x80010002 is not instruction-aligned"),
        msg("angle_unaligned_bad_word", site(angle, 0x80010002, itype(9, 0, 2, 0)),
            "{path}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"),
        msg("angle_alias", site(angle, 0x80010000, itype(9, 0, 2, 5)) + site(angle, 0x00010000, itype(9, 0, 2, 5)),
            "{path}: duplicate cull-angle address 0x00010000"),
        val("one_address_in_every_table",
            site(sxb, 0x80010000, itype(0x0F, 0, 3, 1)) + site(mr, 0x80010000, kBne, mask1) +
                site(px, 0x80010000, kSltuWord) + site(keep, 0x80010000, kSltuWord, "result = 1\n") +
                site(scale, 0x80010000, kSltuWord, "operand = \"rs\"\nhalf_extent = 8\n") +
                site(angle, 0x80010000, itype(9, 0, 2, 5)),
            [](const GameConfig& g) { EXPECT_EQ(g.cull_angle_sites.size(), 1u); }),
    };
}

// The first AND sets the terms: its destination is the fold register, which may not be $zero, a
// vertex register or the mask. The $zero test comes before the opcode test: the ADDIU word with
// immediate 0 has zeros in the rd bits and is reported for writing $zero. Later ANDs have to read
// the fold register and their own vertex register. The consumer may be up to 4 instructions after
// the last AND: from 80020008, 80020018 is 16 bytes on and passes, while 8002001C is 20 and does
// not.
std::vector<Row> sxy_rows() {
    // Built in one loop so that the two documents differ by exactly one site, the one that exceeds
    // the limit.
    std::string sixty_four, sixty_five;
    for (int i = 0; i < 65; ++i) {
        // Sites start 0x40 bytes apart and occupy 0x10 bytes each, so no address is shared and the
        // duplicate check cannot fire before the limit.
        const std::string entry = Sxy{}.at(0x80020000u + 0x40u * static_cast<std::uint32_t>(i)).toml();
        // The entry for i = 64 is left out of this text and goes into the longer one alone.
        if (i < 64) sixty_four += entry;
        sixty_five += entry;
    }
    return {
        val("tri_consecutive", Sxy{}.toml(),
            [](const GameConfig& g) {
                // ASSERT stops the checks here if the site is missing, before it is indexed below.
                ASSERT_EQ(g.cull_sxy_sites.size(), 1u);
                // Follows from kind = "tri".
                EXPECT_EQ(g.cull_sxy_sites[0].vertex_count, 3u);
                EXPECT_EQ(g.cull_sxy_sites[0].vertex_regs, (U32s{9, 10, 11}));
            }),
        val("quad_swapped_sources_beq_zero_first", sxy_with([](Sxy& s) {
                                                       // A valid quad that sits on both distance limits and
                                                       // uses the alternative operand orders. Registers,
                                                       // folds and words all have to grow to four together.
                                                       s.kind = "quad";
                                                       s.regs = "[9, 10, 11, 13]";
                                                       // The last AND is 0x3C bytes, 15 instructions, after
                                                       // the first, so the fold covers the full 16 allowed.
                                                       s.folds = {0x80020000, 0x80020004, 0x80020008, 0x8002003C};
                                                       // The fourth AND reads the fold register as rs and
                                                       // vertex register 13 as rt.
                                                       s.words.push_back(rtype(8, 13, 8, 0, kAnd));
                                                       // The default has 10 as rs and 8 as rt; swapped, it
                                                       // is still accepted, since AND does not depend on
                                                       // operand order.
                                                       s.words[1] = rtype(8, 10, 8, 0, kAnd);
                                                       // 0x8002004C - 0x8002003C is 0x10, exactly 4
                                                       // instructions.
                                                       s.consumer = 0x8002004C;
                                                       // BEQ $0,$8: the branch may be BEQ, and $zero may
                                                       // come first.
                                                       s.consumer_word = itype(4, 0, 8, 0x10);
                                                   }).toml(),
            [](const GameConfig& g) { EXPECT_EQ(g.cull_sxy_sites.at(0).vertex_count, 4u); }),
        msg("kind_caps", sxy_with([](Sxy& s) { s.kind = "Tri"; }).toml(), kSxyErr + "kind must be \"tri\" or \"quad\""),
        msg("reg_zero", sxy_with([](Sxy& s) { s.regs = "[9, 0, 11]"; }).toml(),
            kSxyErr + "vertex_regs: 0 is not a GPR 1..31"),
        msg("reg_32", sxy_with([](Sxy& s) { s.regs = "[32, 10, 11]"; }).toml(),
            kSxyErr + "vertex_regs: 32 is not a GPR 1..31"),
        msg("quad_with_three", sxy_with([](Sxy& s) { s.kind = "quad"; }).toml(),
            kSxyErr + "quad needs exactly 4 vertex_regs, fold_addresses and fold_expected"),
        msg("regs_repeat", sxy_with([](Sxy& s) { s.regs = "[9, 10, 9]"; }).toml(),
            kSxyErr + "vertex_regs must be distinct"),
        msg("other_segment", sxy_with([](Sxy& s) { s.folds[1] = 0x00020004; }).toml(),
            kSxyErr + "0x00020004 must be word-aligned and in the segment of the first AND"),
        msg("not_ascending", sxy_with([](Sxy& s) {
                                 // The last two are exchanged; the message names the address that
                                 // goes backwards and the one it should follow.
                                 s.folds = {0x80020000, 0x80020008, 0x80020004};
                             }).toml(),
            kSxyErr + "0x80020004 must follow 0x80020008"),
        val("span_60", sxy_with([](Sxy& s) {
                           // 60 bytes after the first AND, making this the 16th instruction
                           // counted from it.
                           s.folds[2] = 0x8002003C;
                           // Moved along with the last AND; the default 8002000C would now lie
                           // before it.
                           s.consumer = 0x80020040;
                       }).toml(),
            [](const GameConfig& g) { EXPECT_EQ(g.cull_sxy_sites.size(), 1u); }),
        msg("span_64", sxy_with([](Sxy& s) {
                           // 64 bytes on, one instruction past the limit.
                           s.folds[2] = 0x80020040;
                           // Kept right after the last AND so that the span is the one rule
                           // broken.
                           s.consumer = 0x80020044;
                       }).toml(),
            kSxyErr + "the AND fold spans more than 16 instructions"),
        val("consumer_4_instructions", sxy_with([](Sxy& s) { s.consumer = 0x80020018; }).toml(),
            [](const GameConfig& g) { EXPECT_EQ(g.cull_sxy_sites.size(), 1u); }),
        msg("consumer_5_instructions", sxy_with([](Sxy& s) { s.consumer = 0x8002001C; }).toml(),
            kSxyErr + "consumer_address must be within 4 instructions of the last AND"),
        msg("first_writes_zero_not_and", sxy_with([](Sxy& s) { s.words[0] = itype(9, 9, 0, 0); }).toml(),
            kSxyErr + "the AND fold must not write $zero"),
        msg("first_not_and", sxy_with([](Sxy& s) { s.words[0] = rtype(9, 12, 8, 0, 0x25); }).toml(),
            kSxyErr + "fold_expected 0x" + hx(rtype(9, 12, 8, 0, 0x25)) +
                " must be `and r, ...` with the same destination as the first AND"),
        msg("vertex_is_fold", sxy_with([](Sxy& s) { s.words[0] = rtype(8, 12, 9, 0, kAnd); }).toml(),
            kSxyErr + "vertex register 9 is the fold register"),
        msg("first_misses_vertex", sxy_with([](Sxy& s) { s.words[0] = rtype(13, 12, 8, 0, kAnd); }).toml(),
            kSxyErr + "fold_expected 0x" + hx(rtype(13, 12, 8, 0, kAnd)) + " does not read vertex register 9"),
        msg("mask_is_vertex", sxy_with([](Sxy& s) { s.words[0] = rtype(9, 10, 8, 0, kAnd); }).toml(),
            kSxyErr + "first AND 0x" + hx(rtype(9, 10, 8, 0, kAnd)) +
                " must combine vertex register 9 with a separate mask register"),
        msg("mask_is_fold", sxy_with([](Sxy& s) { s.words[0] = rtype(9, 8, 8, 0, kAnd); }).toml(),
            kSxyErr + "first AND 0x" + hx(rtype(9, 8, 8, 0, kAnd)) +
                " must combine vertex register 9 with a separate mask register"),
        msg("second_other_destination", sxy_with([](Sxy& s) { s.words[1] = rtype(10, 8, 7, 0, kAnd); }).toml(),
            kSxyErr + "fold_expected 0x" + hx(rtype(10, 8, 7, 0, kAnd)) +
                " must be `and r, ...` with the same destination as the first AND"),
        msg("second_not_folded", sxy_with([](Sxy& s) { s.words[1] = rtype(10, 12, 8, 0, kAnd); }).toml(),
            kSxyErr + "fold_expected 0x" + hx(rtype(10, 12, 8, 0, kAnd)) +
                " must combine vertex register 10 with the fold register 8"),
        msg("consumer_other_register", sxy_with([](Sxy& s) { s.consumer_word = itype(5, 8, 3, 0x10); }).toml(),
            kSxyErr + "consumer_expected 0x" + hx(itype(5, 8, 3, 0x10)) +
                " must be beq/bne of the fold register 8 against $zero"),
        msg("consumer_blez", sxy_with([](Sxy& s) { s.consumer_word = itype(6, 8, 0, 0x10); }).toml(),
            kSxyErr + "consumer_expected 0x" + hx(itype(6, 8, 0, 0x10)) +
                " must be beq/bne of the fold register 8 against $zero"),
        msg("shared_address_other_segment", Sxy{}.toml() + Sxy{}.at(0xA0020000).toml(),
            kSxyErr + "address 0xA0020000 is already used by another sxy site"),
        val("sixty_four", sixty_four, [](const GameConfig& g) { EXPECT_EQ(g.cull_sxy_sites.size(), 64u); }),
        msg("sixty_five", sixty_five, "{path}: [[widescreen.cull.sxy]] supports at most 64 sites"),
    };
}

// The shared settings come first, then the sites. Oversized values are judged at full width:
// 4294967308 is 2^32 + 12 and would pass as 12 in 32 bits. The type masks are compared pairwise:
// "3" shares bit 0 with "1" and bit 1 with "2". queue_reserve has to be below the smallest
// capacity, which is 1 in cone(), so a reserve of 1 is refused. The SLTI immediate 0xFF00 is -256
// and cannot serve as a threshold.
std::vector<Row> aspect_cone_rows() {
    // SLT compares two registers and has no immediate to take a threshold from, so such a site has
    // to give cosine_threshold itself.
    const std::string slt = q(rtype(4, 5, 2, 0, kSlt));
    return {
        msg("no_sites", cone("", ""), kCone + "requires at least one [[...sites]] entry"),
        val("empty_sites_keep_settings", cone("forward_offsets = [4, 0, 2]\nhysteresis_pixels = 1.5\n"),
            [](const GameConfig& g) {
                // An empty sites array satisfies the rule that sites be given; leaving out the key
                // does not.
                EXPECT_TRUE(g.aspect_cone_sites.empty());
                // Any order of 0, 2 and 4 is accepted and kept as written, in the order X, Z, Y.
                EXPECT_EQ(g.aspect_cone.forward_offsets, (std::array<std::uint32_t, 3>{4, 0, 2}));
                // The document says 1.5. A float in this key is neither rounded nor refused: the
                // setting stays 0.
                EXPECT_EQ(g.aspect_cone.hysteresis_pixels, 0u);
                // 32767 and 1 are the two ends of the allowed range.
                EXPECT_EQ(g.aspect_cone.queue_capacities, (std::array<std::uint32_t, 3>{32767, 1, 100}));
                EXPECT_EQ(g.aspect_cone.object_reg, 16u);
            }),
        val("site_defaults",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " + kSlti512 +
                         "\nx_reg = 3\ncosine_threshold = 2.0\nqueue_guard = 1\n"),
            [](const GameConfig& g) {
                ASSERT_EQ(g.aspect_cone_sites.size(), 1u);
                const auto& s = g.aspect_cone_sites[0];
                // The written threshold is the float 2.0, which is passed over, so the value comes
                // from the SLTI immediate 0x200.
                EXPECT_EQ(s.cosine_threshold, 512);
                // Not given in the site, so it comes from the shared object_reg = 16.
                EXPECT_EQ(s.object_reg, 16);
                // The site's own value replaces the shared x_reg = 8 for this site.
                EXPECT_EQ(s.x_reg, 3);
                // Inherited again: overriding x_reg leaves the other registers at their shared
                // values.
                EXPECT_EQ(s.y_reg, 10);
                // The integer 1 is taken as true here, whereas full_2d = 1 in [widescreen] is a
                // cast error.
                EXPECT_TRUE(s.queue_guard);
            }),
        msg("offsets_not_permutation", cone("forward_offsets = [0, 2, 2]\n"),
            kCone + "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)"),
        // 4294967298 keeps only 2 in 32 bits; the triple is still not 0, 2, 4.
        msg("offsets_wrap", cone("forward_offsets = [0, 4294967298, 4]\n"),
            kCone + "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)"),
        msg("offsets_two", cone("forward_offsets = [0, 2]\n"),
            kCone + "forward_offsets must contain exactly three values"),
        msg("offsets_negative", cone("forward_offsets = [-2, 0, 4]\n"),
            kCone + "forward_offsets values must be non-negative"),
        msg("type_offset_range", cone_with("object_type_offset = 12", "object_type_offset = 65536"),
            kCone + "object_type_offset must be in [0, 65535]"),
        msg("type_offset_wraps", cone_with("object_type_offset = 12", "object_type_offset = 4294967308"),
            kCone + "object_type_offset must be in [0, 65535]"),
        msg("register_32", cone_with("y_reg = 10", "y_reg = 32"), kCone + "register indices must be in [0, 31]"),
        msg("hysteresis_negative", cone("hysteresis_pixels = -1\n"),
            kCone + "hysteresis_pixels and queue_reserve must be in [0, 256]"),
        msg("odd_forward_addr_after_ranges", cone_with("\"800B0000\"", "\"800B0001\""),
            kCone + "forward_addr must be halfword-aligned"),
        msg("count_addr_odd", cone_with("\"800C0002\"", "\"800C0003\""),
            kCone + "queue_count_addrs values must be halfword-aligned"),
        msg("capacity_zero", cone_with("[32767, 1, 100]", "[32767, 0, 100]"),
            kCone + "queue_capacities values must be in [1, 32767]"),
        msg("capacity_wraps_to_1", cone_with("[32767, 1, 100]", "[32767, 4294967297, 100]"),
            kCone + "queue_capacities values must be in [1, 32767]"),
        msg("reserve_equals_capacity", cone("queue_reserve = 1\n"),
            kCone + "queue_reserve must be smaller than every queue capacity"),
        msg("masks_overlap_late", cone_with("[\"1\", \"2\", \"4\"]", "[\"1\", \"2\", \"3\"]"),
            kCone + "queue_type_masks must not overlap"),
        msg("masks_overlap_early", cone_with("[\"1\", \"2\", \"4\"]", "[\"1\", \"1\", \"4\"]"),
            kCone + "queue_type_masks must not overlap"),
        msg("site_sltiu",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " +
                         q(itype(0x0B, 2, 3, 5)) + "\n"),
            kConeSite + "expected must be signed SLTI or SLT"),
        msg("site_negative_imm",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " +
                         q(itype(0x0A, 2, 3, 0xFF00)) + "\n"),
            kConeSite + "cosine_threshold must be in [1, 1023] (and is required for SLT)"),
        msg("site_slt_without_threshold",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " + slt + "\n"),
            kConeSite + "cosine_threshold must be in [1, 1023] (and is required for SLT)"),
        msg("site_register",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " + kSlti512 +
                         "\nz_reg = 40\n"),
            kConeSite + "z_reg must be in [0, 31]"),
        msg("site_unaligned",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040002\"\nexpected = " + kSlti512 + "\n"),
            "{path}: aspect-cone address 0x80040002 is not instruction-aligned"),
        msg("site_alias",
            cone("", "[[widescreen.cull.aspect_cone.sites]]\naddress = \"80040000\"\nexpected = " + kSlti512 +
                         "\n[[widescreen.cull.aspect_cone.sites]]\naddress = \"00040000\"\nexpected = " + slt +
                         "\ncosine_threshold = 7\n"),
            "{path}: duplicate aspect-cone address 0x00040000"),
    };
}

// In bg2d every number has its range checked before ring_cols is tested for a power of two: with
// ring_cols = 48 and packet_cap = -1, packet_cap is reported. 48 is 32 + 16, so it fails on its
// own as well. An empty string in call_sites is refused as having no hex digits.
std::vector<Row> bg_backdrop_dome_rows() {
    return {
        val("bg2d_values",
            "[widescreen.bg2d]\ncount_site = \"80050000\"\nring_cols = 1\nlayer_count = 4294967295\ninit_func = "
            "\"80060000\"\n"
            "[widescreen.backdrop]\nx_sites = []\nunsquash_funcs = [\"80070000\"]\n[widescreen.dome]\nother = 1\n",
            [](const GameConfig& g) {
                // Sites and functions are hex strings, while ring_cols and layer_count are plain
                // integers.
                EXPECT_EQ(g.bg2d.count_site, 0x80050000u);
                // 1 is 2^0, the smallest power of two.
                EXPECT_EQ(g.bg2d.ring_cols, 1u);
                // 2^32 - 1, the largest value that fits. The value must not pass through a signed
                // 32-bit integer on the way. ring_cols = 4294967296, one more, is refused.
                EXPECT_EQ(g.bg2d.layer_count, 0xFFFFFFFFu);
                EXPECT_EQ(g.bg2d.layer_base, 0x800971F8u);
                EXPECT_EQ(g.bg2d.init_func, 0x80060000u);
                EXPECT_TRUE(g.backdrop_x_sites.empty());
                EXPECT_EQ(g.backdrop_unsquash_funcs, U32s{0x80070000});
                // The dome table holds just an unrelated key: it is ignored, and the site list
                // stays empty.
                EXPECT_TRUE(g.dome_call_sites.empty());
            }),
        msg("ring_cols_48", "[widescreen.bg2d]\nring_cols = 48\n", "widescreen.bg2d.ring_cols must be a power of two"),
        msg("ring_cols_zero", "[widescreen.bg2d]\nring_cols = 0\n",
            "widescreen.bg2d.ring_cols must be a positive 32-bit integer"),
        msg("ring_cols_2_32", "[widescreen.bg2d]\nring_cols = 4294967296\n",
            "widescreen.bg2d.ring_cols must be a positive 32-bit integer"),
        msg("packet_cap_before_power", "[widescreen.bg2d]\nring_cols = 48\npacket_cap = -1\n",
            "widescreen.bg2d.packet_cap must be a positive 32-bit integer"),
        msg("dome_bad_hex", "[widescreen.dome]\ncall_sites = [\"\"]\n",
            "config field 'widescreen.dome.call_sites': expected hex string, got '' (no hexadecimal digits)"),
    };
}

// Clamp alignment is checked before reg: the unaligned row also has reg 0, and the address is
// reported. Clamps are read before [quality] is refused, as a document with both faults shows. LUI
// is refused even with 4 in its rs bits, because it reads no register. For mod_immediate the value
// range is checked before the group: value 65536 with group 99 is reported for the value.
std::vector<Row> draw_distance_and_mod_rows() {
    // The 1 is a shift amount, not a register, so a clamp on reg 1 is refused for this word while
    // reg 4, in rt, is accepted.
    const std::uint32_t sll = rtype(0, 4, 2, 1, 0x00); // SLL $2,$4,1
    // Stops before "at" or "address", since the two kinds of clamp message continue differently.
    const std::string dd = "{path}: draw-distance clamp";
    return {
        val("clamps",
            clamp(0x80010000, kAddiu, "4", "2147483647") + clamp(0x80010004, sll, "4", "-2147483648") +
                clamp(0x80010008, rtype(3, 4, 2, 0, 0x27), "4"),
            [](const GameConfig& g) {
                // The three words read register 4 from different places: ADDIU from rs, SLL and
                // NOR from rt.
                ASSERT_EQ(g.draw_distance_clamp_sites.size(), 3u);
                // Both ends of the signed 32-bit range are accepted; 2147483648, one above the
                // top, is refused.
                EXPECT_EQ(g.draw_distance_clamp_sites[1].max, INT32_MIN);
            }),
        msg("clamp_destination", clamp(0x80010000, kAddiu, "2"),
            dd + " at 0x80010000: expected 0x" + hx(kAddiu) + " must be an ALU instruction that reads reg 2"),
        msg("clamp_shift_amount", clamp(0x80010000, sll, "1"),
            dd + " at 0x80010000: expected 0x" + hx(sll) + " must be an ALU instruction that reads reg 1"),
        msg("clamp_lui", clamp(0x80010000, itype(0x0F, 4, 2, 1), "4"),
            dd + " at 0x80010000: expected 0x" + hx(itype(0x0F, 4, 2, 1)) +
                " must be an ALU instruction that reads reg 4"),
        msg("clamp_reg_32", clamp(0x80010000, kAddiu, "32"), dd + " at 0x80010000: reg must be 1..31"),
        msg("clamp_max_wide", clamp(0x80010000, kAddiu, "4", "2147483648"),
            dd + " at 0x80010000: max is not a signed 32-bit value"),
        msg("clamp_unaligned", clamp(0x80010002, kAddiu, "0"), dd + " address 0x80010002 is not instruction-aligned"),
        msg("clamp_alias", clamp(0x80010000, kAddiu, "4") + clamp(0xA0010000, kAddiu, "4"),
            "{path}: duplicate draw-distance clamp address 0xA0010000"),
        msg("quality_after_clamps", "[quality]\n" + clamp(0x80010002, kAddiu, "4"),
            dd + " address 0x80010002 is not instruction-aligned"),
        msg("quality_refused", "[quality]\n",
            "{path}: [quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
            "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
            "Filtering mods, docs/config_schema.md)"),
        val("mod_immediates",
            imm_site(0xA0010000, kAddiu, "63", "[-32768, 65535]") +
                imm_site(0x807FFFFC, itype(0x23, 4, 2, 0), "0", "[1]") +
                imm_site(0x80010000, itype(0x26, 4, 2, 0), "1", "[" + many("1", 15) + "]") +
                imm_site(0x00010000, itype(0x2B, 4, 2, 0), "1", "[2]"),
            [](const GameConfig& g) {
                // The first, third and fourth entries reach the same RAM word through three
                // segments and still load, because their expected words differ. With equal words,
                // imm_duplicate_pair is refused although its groups differ. The second entry is
                // the last word below 80800000, where the accepted RAM range ends, and the third
                // has 15 values, the most allowed.
                ASSERT_EQ(g.mod_immediate_sites.size(), 4u);
                // Signed and unsigned spellings are both accepted and stored as 16 bits: -32768
                // becomes 0x8000 and 65535 becomes 0xFFFF. That makes the allowed range -32768 to
                // 65535.
                EXPECT_EQ(g.mod_immediate_sites[0].values, (std::vector<std::uint16_t>{0x8000, 0xFFFF}));
                // The highest group; 64 and -1 are refused.
                EXPECT_EQ(g.mod_immediate_sites[0].group, 63u);
            }),
        msg("imm_value_wide", imm_site(0x80010000, kAddiu, "99", "[65536]"),
            "{path}: mod_immediate site 0x80010000: value 65536 does not fit 16 bits"),
        msg("imm_value_low", imm_site(0x80010000, kAddiu, "0", "[-32769]"),
            "{path}: mod_immediate site 0x80010000: value -32769 does not fit 16 bits"),
        msg("imm_unaligned", imm_site(0x80010001, kAddiu, "0", "[1]"),
            imm_msg(0x80010001, "address is not instruction-aligned")),
        msg("imm_past_ram", imm_site(0x80800000, kAddiu, "0", "[1]"), imm_msg(0x80800000, "address is not main RAM")),
        msg("imm_kseg2", imm_site(0xC0000000, kAddiu, "0", "[1]"), imm_msg(0xC0000000, "address is not main RAM")),
        msg("imm_swr", imm_site(0x80010000, itype(0x2E, 4, 2, 0), "0", "[1]"),
            imm_msg(0x80010000, "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)")),
        msg("imm_group_64", imm_site(0x80010000, kAddiu, "64", "[1]"), imm_msg(0x80010000, "group must be 0..63")),
        msg("imm_group_negative", imm_site(0x80010000, kAddiu, "-1", "[1]"),
            imm_msg(0x80010000, "group must be 0..63")),
        // 2^32 would keep only 0 in 32 bits: a typo must not land in group 0.
        msg("imm_group_wraps_to_0", imm_site(0x80010000, kAddiu, "4294967296", "[1]"),
            imm_msg(0x80010000, "group must be 0..63")),
        msg("imm_no_values", imm_site(0x80010000, kAddiu, "0", "[]"),
            imm_msg(0x80010000, "values must list at least one immediate")),
        msg("imm_sixteen_values", imm_site(0x80010000, kAddiu, "0", "[" + many("1", 16) + "]"),
            imm_msg(0x80010000, "at most 15 values")),
        msg("imm_duplicate_pair", imm_site(0x80010000, kAddiu, "0", "[1]") + imm_site(0xA0010000, kAddiu, "5", "[2]"),
            "{path}: duplicate mod_immediate site 0xA0010000"),
        toml_err("imm_value_float", imm_site(0x80010000, kAddiu, "0", "[1.5]"), "bad_cast to integer"),
    };
}

// Needs no state of its own: everything a test uses is in its Row.
class WidescreenRow : public ::testing::TestWithParam<Row> {};
// One body serves every row; the Row itself tells run_row() whether to check fields or an error.
TEST_P(WidescreenRow, ReadsOrRefuses) { run_row(GetParam()); }

// Names each test after its row, so a failure shows up as
// Plain/WidescreenRow.ReadsOrRefuses/hud_range_equal and not under an index. GoogleTest needs
// these names to be unique within one instantiation and made of letters, digits and underscores.
auto row_name = [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; };
// The first argument becomes the prefix of the test names and has to differ between the
// instantiations of this fixture. A new row builder has no effect until it is instantiated in a
// line like these.
INSTANTIATE_TEST_SUITE_P(Plain, WidescreenRow, ::testing::ValuesIn(plain_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(CullLists, WidescreenRow, ::testing::ValuesIn(cull_list_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(SiteTables, WidescreenRow, ::testing::ValuesIn(site_table_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Sxy, WidescreenRow, ::testing::ValuesIn(sxy_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(AspectCone, WidescreenRow, ::testing::ValuesIn(aspect_cone_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Background, WidescreenRow, ::testing::ValuesIn(bg_backdrop_dome_rows()), row_name);
// Two builders' worth of subjects share this prefix, so clamp, quality and mod_immediate row names
// must not collide with each other.
INSTANTIATE_TEST_SUITE_P(DrawDistanceModImmediate, WidescreenRow, ::testing::ValuesIn(draw_distance_and_mod_rows()),
                         row_name);

// Calls the register check directly with a word and a register number, covering encodings that the
// clamp rows do not reach.
TEST(DrawDistanceClampReads, FieldsBySpecialFunct) {
    using VAVAdadizV4::draw_distance_clamp_reads;
    // In a variable shift rs holds the shift amount, so it is a register read, unlike the constant
    // amount of SLL.
    EXPECT_TRUE(draw_distance_clamp_reads(rtype(4, 5, 2, 0, 0x04), 4));  // SLLV reads rs
    // Register 4 is in rs and MULT does read it; the answer is still false because the funct is
    // not among the accepted ones.
    EXPECT_FALSE(draw_distance_clamp_reads(rtype(4, 5, 2, 0, 0x18), 4)); // MULT is not offered
    // JR reads rs too, but it is a jump and not an ALU instruction.
    EXPECT_FALSE(draw_distance_clamp_reads(rtype(4, 5, 2, 0, 0x08), 4)); // JR
    EXPECT_TRUE(draw_distance_clamp_reads(itype(0x0E, 7, 2, 1), 7));     // XORI
    // The same word with register 0, which is in neither rs (7) nor rt (2).
    EXPECT_FALSE(draw_distance_clamp_reads(itype(0x0E, 7, 2, 1), 0));
}

} // namespace
