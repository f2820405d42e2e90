// [widescreen] and its sub-tables, [draw_distance], [quality] and [mod_immediate].
//
// Integers that feed narrow members are range-tested on the value as written:
// a 2^32 + 1 must not slip through as 1 once its high bits are dropped.
#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "config/toml_tables.h"

namespace VAVAdadizV4 {

namespace {

using toml::value;

// Reports a bad value by throwing, so it never returns and the checks below need no else branch.
// The first broken rule ends the read, and later ones go unreported.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Returns a reference into the parsed tree, valid only while the table lives. A missing key or a
// value of another type throws from the TOML library.
const std::string& str_at(const value& t, const char* key) { return t.at(key).as_string().str; }
std::int64_t int_at(const value& t, const char* key) { return t.at(key).as_integer(); }

// An absent key leaves the field as it was, so the default in GameConfig stands. A present key
// that is not a boolean throws rather than counting as false.
void read_bool(const value& t, const char* key, bool& field) {
    if (t.contains(key)) field = t.at(key).as_boolean();
}

// A required array of hex strings; absence is the TOML reader's own error.
std::vector<std::uint32_t> required_hex_list(const value& t, const char* key, const std::string& field) {
    std::vector<std::uint32_t> out;
    for (const value& e : t.at(key).as_array())
        out.push_back(static_cast<std::uint32_t>(parse_hex(e.as_string().str, field)));
    return out;
}

// Field extractors for a MIPS instruction word: opcode in bits 31..26, then rs, rt and rd of five
// bits each. The site checks below use them to confirm that an expected word is the kind of
// instruction the table is meant for.
constexpr std::uint32_t op_of(std::uint32_t w) { return w >> 26; }
constexpr std::uint32_t rs_of(std::uint32_t w) { return (w >> 21) & 31u; }
constexpr std::uint32_t rt_of(std::uint32_t w) { return (w >> 16) & 31u; }
constexpr std::uint32_t rd_of(std::uint32_t w) { return (w >> 11) & 31u; }
// Goes through int16_t so the immediate is sign-extended: 0x0140 gives 320 and 0xFFFF gives -1.
constexpr std::int32_t simm_of(std::uint32_t w) { return static_cast<std::int16_t>(w & 0xFFFFu); }
// The mask leaves out bit 0 of the function code, the only bit in which SLT (0x2A) and SLTU (0x2B)
// differ, so one compare accepts both. The shift-amount bits are not tested here, while is_and
// does require them to be zero.
constexpr bool is_slt_or_sltu(std::uint32_t w) { return (w & 0xFC00003Eu) == 0x0000002Au; }
constexpr bool is_and(std::uint32_t w) { return (w & 0xFC0007FFu) == 0x00000024u; }

// Drops the three segment bits, so 0x80010000, 0xA0010000 and 0x00010000 compare as one address.
// Used only as the key for finding duplicates; the sites keep the address as written.
constexpr std::uint32_t kPhys = 0x1FFFFFFFu;
// Like kPhys, but also clears the two byte bits, so the key names a whole instruction word.
constexpr std::uint32_t kPhysWord = 0x1FFFFFFCu;

// ------------------------------------------------------------- plain keys

void read_plain_keys(const value& ws, const GameTomlContext& ctx, GameConfig& cfg) {
    const std::string p = ctx.prefix();
    cfg.sprite_tag_funcs = hex32_list_at(ws, "sprite_tag_funcs", "widescreen.sprite_tag_funcs");
    if (ws.contains("sprite_anchor_addr"))
        cfg.sprite_anchor_addr = hex32_at(ws, "sprite_anchor_addr", "widescreen.sprite_anchor_addr");
    // Tests the value and not the key, so an anchor written as 0 is refused as well. It has to
    // follow both reads above.
    if (!cfg.sprite_tag_funcs.empty() && cfg.sprite_anchor_addr == 0)
        fail(p + "[widescreen] sprite_tag_funcs requires sprite_anchor_addr");
    read_bool(ws, "hud_sprt_squash", cfg.hud_sprt_squash);
    read_bool(ws, "auto_ui_squash", cfg.auto_ui_squash);
    if (ws.contains("auto_ui_anchor")) {
        const std::string& a = str_at(ws, "auto_ui_anchor");
        // Any other spelling is an error, so a typo cannot quietly select one of the two modes.
        // Without the key, auto_ui_in_place keeps its default.
        if (a != "edges" && a != "in_place")
            fail(fmt::format("{}[widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"{}\"", p, a));
        cfg.auto_ui_in_place = a == "in_place";
    }
    if (ws.contains("auto_ui_size")) {
        const std::string& s = str_at(ws, "auto_ui_size");
        if (s != "original" && s != "proportional")
            fail(fmt::format("{}[widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"{}\"", p, s));
        cfg.auto_ui_proportional = s == "proportional";
    }
    read_bool(ws, "full_2d", cfg.full_2d);
    read_bool(ws, "gte_game_mode", cfg.gte_game_mode);
    read_bool(ws, "precise_nclip", cfg.precise_nclip);

    const bool has_gate_addr = ws.contains("gameplay_state_addr");
    // Comparing the two presence flags catches either key standing alone; both present or both
    // absent passes. From here on has_gate_addr answers for the pair.
    if (has_gate_addr != ws.contains("gameplay_state_values"))
        fail(p + "[widescreen] gameplay_state_addr and gameplay_state_values must be set together");
    if (has_gate_addr) {
        cfg.gameplay_state_addr = hex32_at(ws, "gameplay_state_addr", "widescreen.gameplay_state_addr");
        cfg.gameplay_state_values = hex32_list_at(ws, "gameplay_state_values", "widescreen.gameplay_state_values");
        // An address with no values to compare against would describe a gate that no state can
        // match, so an empty list is refused.
        if (cfg.gameplay_state_values.empty()) fail(p + "[widescreen] gameplay_state_values must not be empty");
    }

    read_bool(ws, "native_wide", cfg.native_wide);
    read_bool(ws, "nw_hud_corners", cfg.nw_hud_corners);
    const bool has_lo = ws.contains("nw_left_hud_packet_lo");
    if (has_lo != ws.contains("nw_left_hud_packet_hi"))
        fail(p + "[widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together");
    if (has_lo) {
        cfg.nw_left_hud_packet_lo = hex32_at(ws, "nw_left_hud_packet_lo", "widescreen.nw_left_hud_packet_lo");
        cfg.nw_left_hud_packet_hi = hex32_at(ws, "nw_left_hud_packet_hi", "widescreen.nw_left_hud_packet_hi");
        // Equal bounds count as empty: lo = hi fails just as lo > hi does.
        if (cfg.nw_left_hud_packet_lo >= cfg.nw_left_hud_packet_hi)
            fail(p + "[widescreen] nw_left_hud_packet range is empty or reversed");
    }
    read_bool(ws, "nw_backdrop", cfg.nw_backdrop);
    read_bool(ws, "clear_reveal", cfg.clear_reveal);
    read_bool(ws, "nw_flat_backdrop", cfg.nw_flat_backdrop);
    read_bool(ws, "nw_phase_backdrop", cfg.nw_phase_backdrop);
    read_bool(ws, "nw_textured_edges", cfg.nw_textured_edges);
    if (ws.contains("nw_textured_edge_scale")) {
        const std::int64_t scale = int_at(ws, "nw_textured_edge_scale");
        // Zero is accepted as a special value beside the range, so 0, 100 and 400 pass while 50,
        // 99 and -1 fail. The test runs on the 64-bit value, before the cast below narrows it.
        if (scale != 0 && (scale < 100 || scale > 400))
            fail(p + "[widescreen] nw_textured_edge_scale must be 0 or in [100, 400]");
        cfg.nw_textured_edge_scale = static_cast<std::int32_t>(scale);
    }
    read_bool(ws, "nw_full_mirror", cfg.nw_full_mirror);

    if (ws.contains("signed_x_bound")) {
        // Lives for this one list, so duplicates are found among the entries of signed_x_bound and
        // not against other site tables.
        std::set<std::uint32_t> seen;
        for (const value& e : ws.at("signed_x_bound").as_array()) {
            WidescreenSignedBoundSite s;
            s.address = hex32_at(e, "address", "widescreen.signed_x_bound.address");
            s.expected = hex32_at(e, "expected", "widescreen.signed_x_bound.expected");
            const std::uint32_t op = op_of(s.expected);
            // Opcodes 0x0F, 0x0D and 0x09 are LUI, ORI and ADDIU. A LUI needs no more checks; the
            // other two must load a constant, as 0x24020140 does: opcode 9, rs 0, rt 2, immediate
            // 320.
            if (op != 0x0F && op != 0x0D && op != 0x09)
                fail(p + "[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI");
            if (op != 0x0F) {
                // Only with $zero as its source does ADDIU or ORI produce the immediate itself.
                // With another source the word would be an addition or a bit merge, not a constant
                // load.
                if (rs_of(s.expected) != 0)
                    fail(p + "[[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero");
                if (rt_of(s.expected) == 0)
                    fail(p + "[[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero");
                if (simm_of(s.expected) == 0)
                    fail(p +
                         "[[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge");
            }
            // insert reports false when the key was already there. Going through kPhys, entries
            // for 0x80010000 and 0xA0010000 collide even though their texts differ.
            if (!seen.insert(s.address & kPhys).second)
                fail(fmt::format("{}duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", p, s.address));
            cfg.signed_x_bound_sites.push_back(s);
        }
    }
    read_bool(ws, "offer", cfg.offer);
    read_bool(ws, "offer_ultrawide", cfg.offer_ultrawide);
    read_bool(ws, "adaptive_view", cfg.adaptive_view);
}

// ------------------------------------------------------------- site tables

const value::array_type* entries(const value& t, const char* key) {
    // Null means the key is absent, and the callers then return at once. An empty array gives a
    // valid pointer and a loop that runs zero times. The pointer refers into the parsed tree and
    // owns nothing.
    return t.contains(key) ? &t.at(key).as_array() : nullptr;
}

void read_masked_reject(const value& cull, GameConfig& cfg) {
    const auto* list = entries(cull, "masked_reject");
    if (!list) return;
    std::set<std::uint32_t> seen;
    for (const value& e : *list) {
        WidescreenMaskedRejectSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.masked_reject.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.masked_reject.expected");
        s.reject_mask = hex32_at(e, "reject_mask", "widescreen.cull.masked_reject.reject_mask");
        // One mask covers both branches. It ignores bit 28, so opcode 1 and opcode 5 both match,
        // and it needs rt to be 0, which makes opcode 1 a BLTZ and opcode 5 a BNE against $zero.
        // For example 0x1440FFFE (bne r2, zero) masks to 0x04000000 and has rs 2.
        if ((s.address & 3u) != 0 || (s.expected & 0xEC1F0000u) != 0x04000000u || rs_of(s.expected) == 0 ||
            s.reject_mask == 0)
            fail("masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask");
        if (!seen.insert(s.address & kPhysWord).second) fail("duplicate masked_reject address");
        cfg.masked_reject_sites.push_back(s);
        // Checked after the push, so 256 entries pass and the 257th throws.
        if (cfg.masked_reject_sites.size() > 256) fail("masked_reject supports at most 256 sites");
    }
}

void read_packed_x(const value& cull, GameConfig& cfg) {
    const auto* list = entries(cull, "packed_x");
    if (!list) return;
    std::set<std::uint32_t> seen;
    for (const value& e : *list) {
        WidescreenPackedXSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.packed_x.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.packed_x.expected");
        // Comparing with 0x00200000 is the test for rs: once the opcode is known to be 0, a word
        // below that value has all five rs bits clear. The last mask wants function code 0x2B with
        // a zero shift amount, which is SLTU alone.
        if ((s.address & 3u) != 0 || rd_of(s.expected) == 0 || rt_of(s.expected) == 0 || s.expected < 0x00200000u ||
            (s.expected & 0xFC0007FFu) != 0x0000002Bu)
            fail("packed_x needs aligned SLTU rd,rs,rt with nonzero registers");
        if (!seen.insert(s.address & kPhysWord).second) fail("duplicate packed_x address");
        cfg.packed_x_sites.push_back(s);
        if (cfg.packed_x_sites.size() > 256) fail("packed_x supports at most 256 sites");
    }
}

void read_keep(const value& cull, const std::string& p, GameConfig& cfg) {
    const auto* list = entries(cull, "keep");
    if (!list) return;
    std::set<std::uint32_t> seen;
    for (const value& e : *list) {
        WidescreenCullKeepSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.keep.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.keep.expected");
        const std::int64_t result = int_at(e, "result");
        // Shifting by 27 drops the lowest opcode bit, so SLTI (0x0A) and SLTIU (0x0B) both give 5.
        // The register forms are matched by is_slt_or_sltu.
        if ((s.expected >> 27) != 0x05u && !is_slt_or_sltu(s.expected))
            fail(p + "[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU");
        // Each of the accepted instructions yields 0 or 1, so no other forced result could come
        // from the original compare. Tested at 64 bits before the narrowing cast.
        if (result != 0 && result != 1) fail(p + "[[widescreen.cull.keep]] result must be 0 or 1");
        s.result = static_cast<std::uint32_t>(result);
        if (!seen.insert(s.address & kPhys).second)
            fail(fmt::format("{}duplicate [[widescreen.cull.keep]] address 0x{:08X}", p, s.address));
        cfg.cull_keep_sites.push_back(s);
    }
}

void read_scale(const value& cull, const std::string& p, GameConfig& cfg) {
    const auto* list = entries(cull, "scale");
    if (!list) return;
    std::set<std::uint32_t> seen;
    for (const value& e : *list) {
        WidescreenCullScaleSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.scale.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.scale.expected");
        const std::string& operand = str_at(e, "operand");
        if (operand != "rs" && operand != "rt") fail(p + "[[widescreen.cull.scale]] operand must be rs or rt");
        // Encodes which source register of the compare the entry names: 0 for rs, 1 for rt. The
        // check above has already excluded other texts, so the fallback to 0 only ever means "rs".
        s.operand = operand == "rt" ? 1u : 0u;
        const std::int64_t half = int_at(e, "half_extent");
        if (half < 1 || half > 1024) fail(p + "[[widescreen.cull.scale]] half_extent must be 1..1024");
        s.half_extent = static_cast<std::int32_t>(half);
        // Only the register forms are accepted here, unlike in read_keep. SLTI and SLTIU have no
        // second source register, so operand "rt" would name their destination.
        if (!is_slt_or_sltu(s.expected)) fail(p + "[[widescreen.cull.scale]] expected must be SLT/SLTU");
        if (!seen.insert(s.address & kPhys).second)
            fail(fmt::format("{}duplicate [[widescreen.cull.scale]] address 0x{:08X}", p, s.address));
        cfg.cull_scale_sites.push_back(s);
    }
}

void read_angle(const value& cull, const std::string& p, GameConfig& cfg) {
    const auto* list = entries(cull, "angle");
    if (!list) return;
    std::set<std::uint32_t> seen;
    for (const value& e : *list) {
        WidescreenAngleSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.angle.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.angle.expected");
        const std::uint32_t op = op_of(s.expected);
        // The sign-extended value is what the instruction loads, so an immediate of 0xFFFF is seen
        // as -1 and fails the lower bound. 0x24040155 passes: opcode 9, rs 0, immediate 341.
        const std::int32_t imm = simm_of(s.expected);
        if (rs_of(s.expected) != 0 || (op != 0x08 && op != 0x09) || imm < 1 || imm > 1023)
            fail(p + "[[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
        if ((s.address & 3u) != 0)
            fail(fmt::format("{}cull-angle address 0x{:08X} is not instruction-aligned", p, s.address));
        // Alignment was checked just above, so clearing the low two bits changes nothing here;
        // only the segment bits matter for the match.
        if (!seen.insert(s.address & kPhysWord).second)
            fail(fmt::format("{}duplicate cull-angle address 0x{:08X}", p, s.address));
        cfg.cull_angle_sites.push_back(s);
    }
}

// ------------------------------------------------------------- aspect cone

std::array<std::int64_t, 3> int_triple(const value& t, const char* key, const std::string& p) {
    // Returns the values at 64 bits with only the sign checked. The caller must apply its own
    // upper limit before it narrows them, as read_aspect_cone does for offsets and capacities.
    const auto& items = t.at(key).as_array();
    if (items.size() != 3)
        fail(fmt::format("{}[widescreen.cull.aspect_cone] {} must contain exactly three values", p, key));
    std::array<std::int64_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = items[i].as_integer();
        if (out[i] < 0) fail(fmt::format("{}[widescreen.cull.aspect_cone] {} values must be non-negative", p, key));
    }
    return out;
}

// Same shape rule as int_triple, but for hex strings; alignment and overlap of the results are
// left to the caller.
std::array<std::uint32_t, 3> hex_triple(const value& t, const char* key, const std::string& p) {
    const auto& items = t.at(key).as_array();
    if (items.size() != 3)
        fail(fmt::format("{}[widescreen.cull.aspect_cone] {} must contain exactly three values", p, key));
    const std::string field = fmt::format("widescreen.cull.aspect_cone.{}", key);
    std::array<std::uint32_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = static_cast<std::uint32_t>(parse_hex(items[i].as_string().str, field));
    return out;
}

// An optional integer whose wrong type counts as absent.
std::int64_t lenient_int(const value& t, const char* key, std::int64_t fallback) {
    // Text in place of a number gives the fallback instead of an error: hysteresis_pixels = "8"
    // reads as 0. The callers still range-test the result, so a number out of range does fail.
    return t.contains(key) && t.at(key).is_integer() ? t.at(key).as_integer() : fallback;
}

// Reads the table-wide values first because each site falls back on them for its registers.
// Numbers stay at 64 bits until their range checks are done, and only then go into
// cfg.aspect_cone.
void read_aspect_cone(const value& cull, const std::string& p, GameConfig& cfg) {
    if (!cull.contains("aspect_cone")) return;
    const value& t = cull.at("aspect_cone");
    const std::string table = p + "[widescreen.cull.aspect_cone] ";
    AspectConeSettings& ac = cfg.aspect_cone;
    ac.forward_addr = hex32_at(t, "forward_addr", "widescreen.cull.aspect_cone.forward_addr");
    const std::int64_t type_offset = int_at(t, "object_type_offset");
    // The order object, x, z, y matters: the assignments below and the keys and fields arrays in
    // the site loop all index by it. Z comes before Y throughout this table.
    const std::int64_t regs[4] = {int_at(t, "object_reg"), int_at(t, "x_reg"), int_at(t, "z_reg"), int_at(t, "y_reg")};
    const std::int64_t hysteresis = lenient_int(t, "hysteresis_pixels", 0);
    const std::int64_t reserve = lenient_int(t, "queue_reserve", 0);
    if (type_offset < 0 || type_offset > 65535) fail(table + "object_type_offset must be in [0, 65535]");
    for (std::int64_t r : regs)
        if (r < 0 || r > 31) fail(table + "register indices must be in [0, 31]");
    if (hysteresis < 0 || hysteresis > 256 || reserve < 0 || reserve > 256)
        fail(table + "hysteresis_pixels and queue_reserve must be in [0, 256]");
    if ((ac.forward_addr & 1u) != 0) fail(table + "forward_addr must be halfword-aligned");
    ac.object_type_offset = static_cast<std::uint32_t>(type_offset);
    ac.object_reg = static_cast<std::uint32_t>(regs[0]);
    ac.x_reg = static_cast<std::uint32_t>(regs[1]);
    ac.z_reg = static_cast<std::uint32_t>(regs[2]);
    ac.y_reg = static_cast<std::uint32_t>(regs[3]);
    ac.hysteresis_pixels = static_cast<std::uint32_t>(hysteresis);
    ac.queue_reserve = static_cast<std::uint32_t>(reserve);

    if (t.contains("forward_offsets")) {
        const auto offsets = int_triple(t, "forward_offsets", p);
        // Sorts a copy to test for a permutation while the original keeps its order. [4, 0, 2]
        // sorts to [0, 2, 4] and is stored as 4, 0, 2; [0, 2, 2] fails. Without the key the
        // default offsets stay.
        auto sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        if (sorted != std::array<std::int64_t, 3>{0, 2, 4})
            fail(table + "forward_offsets must be a permutation of [0, 2, 4] for X, Z, Y (Y is world vertical)");
        for (std::size_t i = 0; i < 3; ++i) ac.forward_offsets[i] = static_cast<std::uint32_t>(offsets[i]);
    }
    // These three arrays are required, and both hex arrays are loaded in full before the loop,
    // which compares masks across queues.
    ac.queue_count_addrs = hex_triple(t, "queue_count_addrs", p);
    const auto capacities = int_triple(t, "queue_capacities", p);
    ac.queue_type_masks = hex_triple(t, "queue_type_masks", p);
    for (std::size_t q = 0; q < 3; ++q) {
        if ((ac.queue_count_addrs[q] & 1u) != 0) fail(table + "queue_count_addrs values must be halfword-aligned");
        if (capacities[q] < 1 || capacities[q] > 32767) fail(table + "queue_capacities values must be in [1, 32767]");
        // Keeps at least one usable slot in each queue: with a capacity of 16 a reserve of 15
        // passes and 16 fails. The default reserve of 0 always fits, since capacities start at 1.
        if (reserve >= capacities[q]) fail(table + "queue_reserve must be smaller than every queue capacity");
        ac.queue_capacities[q] = static_cast<std::uint32_t>(capacities[q]);
        const auto& m = ac.queue_type_masks;
        // Covers all three pairs: queue 1 is compared with queue 0, then queue 2 with the union of
        // both. Masks 0x1, 0x2 and 0x3 fail at the third, because 0x3 shares bits with the first
        // two. Thus no type bit belongs to two queues.
        if ((q == 1 && (m[0] & m[1]) != 0) || (q == 2 && (m[2] & (m[0] | m[1])) != 0))
            fail(table + "queue_type_masks must not overlap");
    }

    if (!t.contains("sites")) fail(table + "requires at least one [[...sites]] entry");
    const std::string site_table = p + "[[widescreen.cull.aspect_cone.sites]] ";
    std::set<std::uint32_t> seen;
    for (const value& e : t.at("sites").as_array()) {
        WidescreenAspectConeSite s;
        s.address = hex32_at(e, "address", "widescreen.cull.aspect_cone.sites.address");
        s.expected = hex32_at(e, "expected", "widescreen.cull.aspect_cone.sites.expected");
        const bool slti = op_of(s.expected) == 0x0A;
        if (!slti && (s.expected & 0xFC0007FFu) != 0x0000002Au)
            fail(site_table + "expected must be signed SLTI or SLT");
        // An SLTI carries its own threshold, so 0x0200 in its low bits gives 512 without the key.
        // An SLT has none; the -1 becomes 4294967295 in this unsigned conditional and fails the
        // range test, which makes the key mandatory there. The immediate is taken unsigned, so a
        // negative one lands above 1023 and fails too.
        const std::int64_t cosine = lenient_int(e, "cosine_threshold", slti ? (s.expected & 0xFFFFu) : -1);
        if (cosine < 1 || cosine > 1023)
            fail(site_table + "cosine_threshold must be in [1, 1023] (and is required for SLT)");
        s.cosine_threshold = static_cast<std::int32_t>(cosine);
        const char* const keys[4] = {"object_reg", "x_reg", "z_reg", "y_reg"};
        std::int32_t* const fields[4] = {&s.object_reg, &s.x_reg, &s.z_reg, &s.y_reg};
        for (int i = 0; i < 4; ++i) {
            // A site may override one register and inherit the others from the table. Unlike the
            // lenient keys, a register of the wrong type throws instead of falling back.
            const std::int64_t r = e.contains(keys[i]) ? int_at(e, keys[i]) : regs[i];
            if (r < 0 || r > 31) fail(fmt::format("{}{} must be in [0, 31]", site_table, keys[i]));
            *fields[i] = static_cast<std::int32_t>(r);
        }
        // A queue_guard that is not a boolean is ignored, and the site keeps its default.
        if (e.contains("queue_guard") && e.at("queue_guard").is_boolean())
            s.queue_guard = e.at("queue_guard").as_boolean();
        if ((s.address & 3u) != 0)
            fail(fmt::format("{}aspect-cone address 0x{:08X} is not instruction-aligned", p, s.address));
        if (!seen.insert(s.address & kPhysWord).second)
            fail(fmt::format("{}duplicate aspect-cone address 0x{:08X}", p, s.address));
        cfg.aspect_cone_sites.push_back(s);
    }
}

// ------------------------------------------------------------- [widescreen.cull]

std::int32_t read_guard(const value& cull, const char* key, const std::string& p) {
    // Absence returns 0 rather than leaving the field alone, so the caller's assignment replaces
    // any default whenever [widescreen.cull] exists.
    if (!cull.contains(key)) return 0;
    const std::int64_t v = int_at(cull, key);
    if (v < 0 || v > 256) fail(fmt::format("{}[widescreen.cull] {} must be in [0, 256]", p, key));
    return static_cast<std::int32_t>(v);
}

// Reads the plain address lists, then the site tables that carry an expected word, then the scalar
// options. Without a [widescreen.cull] table nothing in cfg changes.
void read_cull(const value& ws, const GameTomlContext& ctx, GameConfig& cfg) {
    if (!ws.contains("cull")) return;
    const value& cull = ws.at("cull");
    const std::string p = ctx.prefix();
    // Pairs each key with the member it fills. A new plain address list needs just a row here; the
    // loop below reads it and names it in errors.
    const std::pair<const char*, std::vector<std::uint32_t>*> lists[] = {
        {"bias_sites", &cfg.bias_sites},
        {"bias_lower_sites", &cfg.bias_lower_sites},
        {"range_sites", &cfg.range_sites},
        {"a1_sites", &cfg.a1_sites},
        {"screen_x_sites", &cfg.screen_x_sites},
        {"slti_sites", &cfg.slti_sites},
        {"slti_lower_sites", &cfg.slti_lower_sites},
        {"bltz_sites", &cfg.bltz_sites},
        {"negsub_sites", &cfg.negsub_sites},
        {"vxrange_sites", &cfg.vxrange_sites},
        {"depth_sites", &cfg.depth_sites},
        {"plane_nx_sites", &cfg.plane_nx_sites},
        {"xclip_load_sites", &cfg.xclip_load_sites},
        {"nclip_keep_sites", &cfg.nclip_keep_sites},
        {"nclip_exact_sites", &cfg.nclip_exact_sites},
        {"branch_keep_sites", &cfg.branch_keep_sites},
        {"bgez_sites", &cfg.bgez_sites},
        {"clip_edge_x_load_sites", &cfg.clip_edge_x_load_sites},
    };
    for (const auto& [key, list] : lists) {
        std::vector<std::uint32_t> more = hex32_list_at(cull, key, fmt::format("widescreen.cull.{}", key));
        // Appends, so addresses already in the member stay in front of the ones from the file. The
        // screen_w_imms and screen_h_imms lists further down are replaced instead.
        list->insert(list->end(), more.begin(), more.end());
    }
    if (cull.contains("clip_edge_width")) {
        const std::int64_t w = int_at(cull, "clip_edge_width");
        if (w < 1 || w > 1024) fail(p + "[widescreen.cull] clip_edge_width must be 1..1024");
        cfg.clip_edge_width = static_cast<std::int32_t>(w);
    }
    read_masked_reject(cull, cfg);
    read_packed_x(cull, cfg);
    read_keep(cull, p, cfg);
    if (cull.contains("sxy")) {
        // Shared by all entries of the array: parse_sxy_cull_site adds each address it accepts, so
        // no instruction can belong to two sites. Declared inside the loop it would only catch
        // repeats within one site.
        std::set<std::uint32_t> used;
        for (const value& e : cull.at("sxy").as_array()) {
            cfg.cull_sxy_sites.push_back(parse_sxy_cull_site(e, p, used));
            if (cfg.cull_sxy_sites.size() > 64) fail(p + "[[widescreen.cull.sxy]] supports at most 64 sites");
        }
    }
    read_scale(cull, p, cfg);
    read_angle(cull, p, cfg);
    read_aspect_cone(cull, p, cfg);
    cfg.guard_pixels = read_guard(cull, "guard_pixels", p);
    cfg.activation_guard_pixels = read_guard(cull, "activation_guard_pixels", p);
    if (cull.contains("screen_w_imms"))
        cfg.screen_w_imms = hex32_list_at(cull, "screen_w_imms", "widescreen.cull.screen_w_imms");
    if (cull.contains("screen_h_imms"))
        cfg.screen_h_imms = hex32_list_at(cull, "screen_h_imms", "widescreen.cull.screen_h_imms");
    read_bool(cull, "auto_screen_x", cfg.auto_screen_x);
    read_bool(cull, "auto_backdrop", cfg.auto_backdrop);
}

// ------------------------------------------------------------- bg2d, backdrop, dome

void read_bg2d(const value& ws, Bg2dSettings& bg) {
    // Two small readers do the work, one for hex addresses and one for positive counts. Both leave
    // the default when a key is missing, and both build the error name from the key.
    if (!ws.contains("bg2d")) return;
    const value& t = ws.at("bg2d");
    const auto address = [&t](const char* key, std::uint32_t& field) {
        if (t.contains(key)) field = hex32_at(t, key, fmt::format("widescreen.bg2d.{}", key));
    };
    const auto count = [&t](const char* key, std::uint32_t& field) {
        if (!t.contains(key)) return;
        const std::int64_t v = int_at(t, key);
        // Zero is refused, and the upper limit keeps the cast below exact: 4294967295 passes and
        // 4294967296 fails instead of turning into 0.
        if (v < 1 || v > 0xFFFFFFFFll) fail(fmt::format("widescreen.bg2d.{} must be a positive 32-bit integer", key));
        field = static_cast<std::uint32_t>(v);
    };
    address("count_site", bg.count_site);
    address("startcol_site", bg.startcol_site);
    address("startx_site", bg.startx_site);
    address("stream_left_site", bg.stream_left_site);
    address("stream_right_site", bg.stream_right_site);
    address("bufbase_site", bg.bufbase_site);
    address("cap_site", bg.cap_site);
    address("layer_base", bg.layer_base);
    address("ring_base", bg.ring_base);
    address("map_size_addr", bg.map_size_addr);
    address("layer_stride_addr", bg.layer_stride_addr);
    count("ring_cols", bg.ring_cols);
    count("layer_count", bg.layer_count);
    count("layer_struct_stride", bg.layer_struct_stride);
    count("packet_cap", bg.packet_cap);
    // A power of two shares no bit with the number below it: 32 & 31 is 0, while 48 & 47 is 32. It
    // runs on the final value, default included, and a value of 0 also gives 0 and passes.
    if ((bg.ring_cols & (bg.ring_cols - 1u)) != 0) fail("widescreen.bg2d.ring_cols must be a power of two");
    address("init_func", bg.init_func);
}

// ------------------------------------------------------------- root tables after assembly

void read_draw_distance(const value& root, const std::string& p, GameConfig& cfg) {
    // Both the table and its clamp array are optional, and either one missing leaves cfg
    // unchanged. Within an entry all four keys are required.
    if (!root.contains("draw_distance")) return;
    const value& dd = root.at("draw_distance");
    if (!dd.contains("clamp")) return;
    std::set<std::uint32_t> seen;
    for (const value& e : dd.at("clamp").as_array()) {
        DrawDistanceClampSite s;
        s.address = hex32_at(e, "address", "draw_distance.clamp.address");
        s.expected = hex32_at(e, "expected", "draw_distance.clamp.expected");
        const std::int64_t reg = int_at(e, "reg");
        const std::int64_t max = int_at(e, "max");
        if ((s.address & 3u) != 0)
            fail(fmt::format("{}draw-distance clamp address 0x{:08X} is not instruction-aligned", p, s.address));
        if (!seen.insert(s.address & kPhysWord).second)
            fail(fmt::format("{}duplicate draw-distance clamp address 0x{:08X}", p, s.address));
        // Register 0 is excluded because it always reads as zero, so there would be nothing to
        // clamp. This must come before the call below, which takes the register narrowed to 32
        // bits.
        if (reg < 1 || reg > 31)
            fail(fmt::format("{}draw-distance clamp at 0x{:08X}: reg must be 1..31", p, s.address));
        if (max < INT32_MIN || max > INT32_MAX)
            fail(fmt::format("{}draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", p, s.address));
        // The clamp limits the value held in reg, so it only makes sense on an instruction that
        // reads that register; one that merely writes it is refused.
        if (!draw_distance_clamp_reads(s.expected, static_cast<std::uint32_t>(reg)))
            fail(
                fmt::format("{}draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU instruction that "
                            "reads reg {}",
                            p, s.address, s.expected, reg));
        s.reg = static_cast<std::int32_t>(reg);
        s.max = static_cast<std::int32_t>(max);
        cfg.draw_distance_clamp_sites.push_back(s);
    }
}

void read_mod_immediate(const value& root, const std::string& p, GameConfig& cfg) {
    if (!root.contains("mod_immediate")) return;
    const value& mi = root.at("mod_immediate");
    if (!mi.contains("sites")) return;
    // Keyed by address and expected word together, so one address may be listed again with a
    // different expected word; only the same pair repeated is a duplicate.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const value& e : mi.at("sites").as_array()) {
        ModImmediateSite s;
        s.address = hex32_at(e, "address", "mod_immediate.sites.address");
        s.expected = hex32_at(e, "expected", "mod_immediate.sites.expected");
        // A group beyond 32 bits must fail the range test, not wrap into it.
        const std::int64_t group = int_at(e, "group");
        // Both -1 and 4294967301 become 0xFFFFFFFF, which mod_immediate_site_error then refuses as
        // above 63. A plain cast would have turned 4294967301 into group 5.
        s.group = group < 0 || group > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(group);
        for (const value& v : e.at("values").as_array()) {
            const std::int64_t imm = v.as_integer();
            // Accepts the signed and the unsigned spelling of a 16-bit immediate: -1 and 65535 are
            // both stored as 0xFFFF, and -32768 as 0x8000.
            if (imm < -32768 || imm > 65535)
                fail(fmt::format("{}mod_immediate site 0x{:08X}: value {} does not fit 16 bits", p, s.address, imm));
            s.values.push_back(static_cast<std::uint16_t>(imm & 0xFFFF));
        }
        // Runs after the values are collected because it also checks how many there are.
        if (std::string reason = mod_immediate_site_error(s); !reason.empty())
            fail(fmt::format("{}mod_immediate site 0x{:08X}: {}", p, s.address, reason));
        if (!seen.emplace(s.address & kPhys, s.expected).second)
            fail(fmt::format("{}duplicate mod_immediate site 0x{:08X}", p, s.address));
        cfg.mod_immediate_sites.push_back(std::move(s));
    }
}

} // namespace

// Accepts one exact shape: a run of ANDs that folds a mask and three or four vertex registers into
// one register, then a branch testing that register against zero. Sizes are checked first, then
// the address layout, then the instruction words; each stage relies on the one before. The
// accepted addresses are added to the shared set.
WidescreenSxyCullSite parse_sxy_cull_site(const value& e, const std::string& prefix, std::set<std::uint32_t>& used) {
    // Always throws through fail, so nothing after a bad call runs. The code below depends on
    // that, for instance when it indexes the lists after the size check.
    const auto bad = [&prefix](const std::string& why) { fail(prefix + "[[widescreen.cull.sxy]] " + why); };
    WidescreenSxyCullSite s;
    const std::string& kind = str_at(e, "kind");
    if (kind == "tri") {
        s.vertex_count = 3;
    } else if (kind == "quad") {
        s.vertex_count = 4;
    } else {
        bad("kind must be \"tri\" or \"quad\"");
    }
    for (const value& r : e.at("vertex_regs").as_array()) {
        const std::int64_t reg = r.as_integer();
        if (reg < 1 || reg > 31) bad(fmt::format("vertex_regs: {} is not a GPR 1..31", reg));
        s.vertex_regs.push_back(static_cast<std::uint32_t>(reg));
    }
    s.fold_addresses = required_hex_list(e, "fold_addresses", "widescreen.cull.sxy.fold_addresses");
    s.fold_expected = required_hex_list(e, "fold_expected", "widescreen.cull.sxy.fold_expected");
    s.consumer_address = hex32_at(e, "consumer_address", "widescreen.cull.sxy.consumer_address");
    s.consumer_expected = hex32_at(e, "consumer_expected", "widescreen.cull.sxy.consumer_expected");
    const std::size_t n = s.vertex_count;
    // Must stay ahead of all the indexing below: a quad with three fold_addresses would otherwise
    // be read past its end.
    if (s.vertex_regs.size() != n || s.fold_addresses.size() != n || s.fold_expected.size() != n)
        bad(fmt::format("{} needs exactly {} vertex_regs, fold_addresses and fold_expected", kind, n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (s.vertex_regs[i] == s.vertex_regs[j]) bad("vertex_regs must be distinct");

    const std::uint32_t first = s.fold_addresses[0];
    std::uint32_t previous = 0;
    // Runs one step beyond the folds so that the consumer passes the same tests as the ANDs:
    // aligned, same segment, strictly after the previous address, and not used before.
    for (std::size_t i = 0; i <= n; ++i) {
        const std::uint32_t a = i < n ? s.fold_addresses[i] : s.consumer_address;
        // The XOR keeps only differing bits, and the shift leaves the segment: 0x80010000 against
        // 0xA0010004 gives 1 and fails. One shared segment makes the address differences below
        // true instruction distances.
        if ((a & 3u) != 0 || ((a ^ first) >> 29) != 0)
            bad(fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", a));
        if (i > 0 && a <= previous) bad(fmt::format("0x{:08X} must follow 0x{:08X}", a, previous));
        if (!used.insert(a & kPhysWord).second)
            bad(fmt::format("address 0x{:08X} is already used by another sxy site", a));
        previous = a;
    }
    const std::uint32_t last = s.fold_addresses[n - 1];
    // 60 bytes is 15 words between first and last, so 16 instructions counting both ends. The
    // ascending order checked above keeps this unsigned subtraction, and the next one, from
    // wrapping.
    if (last - first > 60) bad("the AND fold spans more than 16 instructions");
    // Addresses are word-aligned, so the largest distance that passes is 16 bytes, or four
    // instructions.
    if (s.consumer_address - last >= 17) bad("consumer_address must be within 4 instructions of the last AND");

    const std::uint32_t w0 = s.fold_expected[0];
    // The first AND's destination defines the fold register; each later AND and the branch must
    // use the same one.
    const std::uint32_t fold = rd_of(w0);
    const std::string not_and =
        "fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND";
    if (fold == 0) bad("the AND fold must not write $zero");
    if (!is_and(w0)) bad(fmt::format(fmt::runtime(not_and), w0));
    const std::uint32_t v0 = s.vertex_regs[0];
    if (v0 == fold) bad(fmt::format("vertex register {} is the fold register", fold));
    std::uint32_t mask = 0;
    // AND gives the same result with its operands swapped, so the vertex register may sit in rs or
    // rt and the other one is the mask. With vertex register 4, the word 0x00894024 (and r8, r4,
    // r9) gives fold 8 and mask 9.
    if (rs_of(w0) == v0) {
        mask = rt_of(w0);
    } else if (rt_of(w0) == v0) {
        mask = rs_of(w0);
    } else {
        bad(fmt::format("fold_expected 0x{:08X} does not read vertex register {}", w0, v0));
    }
    // A mask in $zero would clear the fold whatever the vertices hold. One that is a vertex or the
    // fold register would leave no separate mask to find.
    if (mask == 0 || mask == fold || std::find(s.vertex_regs.begin(), s.vertex_regs.end(), mask) != s.vertex_regs.end())
        bad(fmt::format("first AND 0x{:08X} must combine vertex register {} with a separate mask register", w0, v0));
    // Each later AND must merge its vertex into the running fold, in the order of vertex_regs.
    // Continuing the example, 0x01054024 (and r8, r8, r5) fits vertex register 5. An AND of the
    // vertex with itself fails, since its other operand is not the fold.
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint32_t w = s.fold_expected[i];
        const std::uint32_t v = s.vertex_regs[i];
        if (!is_and(w) || rd_of(w) != fold) bad(fmt::format(fmt::runtime(not_and), w));
        if (v == fold) bad(fmt::format("vertex register {} is the fold register", fold));
        std::uint32_t other = 0;
        if (rs_of(w) == v) {
            other = rt_of(w);
        } else if (rt_of(w) == v) {
            other = rs_of(w);
        } else {
            bad(fmt::format("fold_expected 0x{:08X} does not read vertex register {}", w, v));
        }
        if (other != fold)
            bad(fmt::format("fold_expected 0x{:08X} must combine vertex register {} with the fold register {}", w, v,
                            fold));
    }
    const std::uint32_t c = s.consumer_expected;
    const std::uint32_t cop = op_of(c);
    // The branch may name the fold register on either side. The fold is known not to be $zero, so
    // exactly one side is the zero operand.
    const bool zero_test = (rs_of(c) == fold && rt_of(c) == 0) || (rs_of(c) == 0 && rt_of(c) == fold);
    if ((cop != 4 && cop != 5) || !zero_test)
        bad(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register {} against $zero", c, fold));
    return s;
}

// Tells whether an ALU instruction takes reg as a source. Words outside the recognised groups,
// such as loads, branches, jumps and multiplies, give false, and so does register 0.
bool draw_distance_clamp_reads(std::uint32_t word, std::uint32_t reg) {
    if (reg < 1 || reg > 31) return false;
    const std::uint32_t op = op_of(word);
    // ADDI through XORI read rs and only write rt: for 0x2C821000 (sltiu r2, r4, 0x1000) register
    // 4 gives true and register 2 false. LUI, 0x0F, is left out because it reads no register.
    if (op >= 0x08 && op <= 0x0E) return rs_of(word) == reg;
    if (op != 0) return false;
    const std::uint32_t funct = word & 0x3Fu;
    const bool rs = rs_of(word) == reg;
    const bool rt = rt_of(word) == reg;
    switch (funct) {
        case 0x00:
        // SLL, SRL and SRA shift rt by a constant, so rs is not a source even if its bits happen
        // to match.
        case 0x02:
        case 0x03: return rt;
        case 0x04:
        case 0x06:
        // The variable shifts take their amount from rs, so both fields count; SLT and SLTU
        // likewise compare both.
        case 0x07:
        case 0x2A:
        case 0x2B: return rs || rt;
        // Function codes 0x20 to 0x27 are ADD through NOR, which read both registers. Other codes
        // give false.
        default: return funct >= 0x20 && funct <= 0x27 && (rs || rt);
    }
}

// Returns the first rule the site breaks, as text for the caller to place in its message, or an
// empty string when it breaks none. It does not throw.
std::string mod_immediate_site_error(const ModImmediateSite& site) {
    if ((site.address & 3u) != 0) return "address is not instruction-aligned";
    // Bits 23 to 28 must be clear, which keeps the address within the first 8 MB of its segment.
    // 0x80010000 passes, while 0x1F800000 and 0xBFC00000 fail.
    if (site.address >= 0xC0000000u || (site.address & 0x1F800000u) != 0) return "address is not main RAM";
    const std::uint32_t op = op_of(site.expected);
    // The accepted opcodes keep a 16-bit immediate or offset in their low half, which is what the
    // listed values stand in for. Branches also have a 16-bit field but fall outside these ranges.
    if (!((op >= 0x08 && op <= 0x0F) || (op >= 0x20 && op <= 0x26) || (op >= 0x28 && op <= 0x2B)))
        return "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)";
    if (site.group >= 64) return "group must be 0..63";
    if (site.values.empty()) return "values must list at least one immediate";
    if (site.values.size() > 15) return "at most 15 values";
    return {};
}

// Fills cfg step by step and throws at the first bad value, so after an exception cfg may hold
// part of the table. With no [widescreen] table it returns without touching cfg.
void read_widescreen_tables(const value& root, const GameTomlContext& ctx, GameConfig& cfg) {
    if (!root.contains("widescreen")) return;
    const value& ws = root.at("widescreen");
    read_plain_keys(ws, ctx, cfg);
    read_cull(ws, ctx, cfg);
    read_bg2d(ws, cfg.bg2d);
    if (ws.contains("backdrop")) {
        const value& b = ws.at("backdrop");
        cfg.backdrop_x_sites = hex32_list_at(b, "x_sites", "widescreen.backdrop.x_sites");
        cfg.backdrop_unsquash_funcs = hex32_list_at(b, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs");
    }
    if (ws.contains("dome"))
        cfg.dome_call_sites = hex32_list_at(ws.at("dome"), "call_sites", "widescreen.dome.call_sites");
}

// Handles the tables that sit at the root beside [widescreen]. Any [quality] key stops the load,
// even an empty table, but an error in [draw_distance] is reported ahead of it.
void read_draw_distance_quality_mod_immediate(const value& root, const GameTomlContext& ctx, GameConfig& cfg) {
    const std::string p = ctx.prefix();
    read_draw_distance(root, p, cfg);
    if (root.contains("quality"))
        fail(p +
             "[quality.*] graphics presets are no longer supported; delete the [quality] tables (the title's "
             "[video] keys are its only look, and players adjust it through the built-in CRT Filter and Image "
             "Filtering mods, docs/config_schema.md)");
    read_mod_immediate(root, p, cfg);
}

} // namespace VAVAdadizV4
