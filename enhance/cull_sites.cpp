/*
 * Stores the configured cull sites and answers, for a program counter, whether a site is there and
 * how its test turns out. Setters replace a table in s_sites and then refresh the interpreter
 * hooks; has_sites reports which tables hold entries. Plain lists answer membership alone, while
 * record tables also compare the instruction word. Most record lookups go on to compute the
 * widened result, using the current margin and the evaluation functions or the GTE's wide NCLIP
 * sign.
 */
#include "enhance/cull_sites.h"

#include "codegen/seams/enhance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "enhance/cull_evaluations.h"
#include "enhance/interpreter_hooks.h"
#include "enhance/widescreen.h"
#include "machine/gte/gte_precision.h"

extern "C" {
// Copy of s_sites.sxy_n for readers outside this file; the reset and the SXY setter must keep the
// two equal.
uint32_t g_psx_ws_sxy_cull_n = 0;
}

namespace {

// Applied both when a site is stored and when it is looked up: 0x80010000 and 0xA0010000 both
// become 0x00010000. Masking on one side alone would make lookups miss.
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kSortedCap = 256, kShortCap = 16, kSignedXCap = 64, kRecordCap = 256, kSxyCap = 64;

// Ascending, without duplicates, searched by halves: the interpreter asks per instruction.
struct SortedSites {
    // The first n entries must be in ascending order, or the binary search misses sites.
    uint32_t pc[kSortedCap];
    int n = 0;
    bool has(uint32_t at) const { return n && std::binary_search(pc, pc + n, at & kPhys); }
};
// Keeps the caller's order and is scanned from the front, which is cheap at 16 entries or fewer.
struct ShortSites {
    uint32_t pc[kShortCap];
    int n = 0;
    bool has(uint32_t at) const { return std::find(pc, pc + n, at & kPhys) != pc + n; }
};
// The word is the instruction expected at pc. Matching both keeps a site from acting on different
// code loaded at the same address.
struct WordSite {
    uint32_t pc, word;
};
// The mask selects the bits of the tested value that still cause a rejection once the margin is
// open.
struct MaskedSite {
    uint32_t pc, word, mask;
};
struct NclipSite {
    uint32_t pc, word;
    // Chooses which GTE query supplies the sign. The site setters clear it; only
    // psx_mod_set_native_wide_nclip_previous_site sets it.
    bool previous_sign;
};
// The result is stored as 0 or 1 and replaces the comparison's own result while the margin is
// positive.
struct KeepSite {
    uint32_t pc, word, result;
};
// A nonzero scale_rt scales the right operand, zero the left one. A half_extent of 0 or less
// leaves the operand unscaled.
struct ScaleSite {
    uint32_t pc, word, scale_rt;
    int32_t half_extent;
};
// One polygon test: an AND instruction per vertex folds the x signs together, and a consumer
// instruction uses the outcome. With three vertices the fourth slot is filled but not consulted.
struct SxyGroup {
    uint32_t vertices;
    uint32_t fold_pc[4], fold_word[4], vertex_reg[4];
    uint32_t consumer_pc, consumer_word;
};

// T needs pc and word members. The first match in the caller's order wins, so a later duplicate
// has no effect.
template <typename T, int N>
struct Records {
    T at[N];
    int n = 0;
    const T* find(uint32_t pc, uint32_t word) const {
        pc &= kPhys;
        for (int i = 0; i < n; ++i)
            if (at[i].pc == pc && at[i].word == word) return &at[i];
        return nullptr;
    }
};

// The member defaults are the start-up state, so assigning a fresh object is a complete reset.
struct CullSiteTables {
    SortedSites screen_x, bias, slti, range, bias_lower, slti_lower, negsub, vxrange, depth, plane_nx, xclip_load, bltz,
        bgez, branch_keep, clip_edge_x_load;
    int32_t clip_edge_width = 320;
    ShortSites local_viewport_width, backdrop_x;
    Records<WordSite, kSignedXCap> signed_x_bound;
    Records<MaskedSite, kRecordCap> masked_reject;
    Records<NclipSite, kRecordCap> nclip_zero, nclip;
    Records<WordSite, kRecordCap> packed_x;
    Records<KeepSite, kRecordCap> keep;
    Records<ScaleSite, kRecordCap> scale;
    SxyGroup sxy[kSxyCap];
    int sxy_n = 0;
    // Counts branch decisions that were changed; installing a new nclip list starts it from zero
    // again.
    uint64_t nclip_rescues = 0;
};
CullSiteTables s_sites;

// Replaces the whole list; a null array or a count of 0 or less empties it. The name serves the
// message alone.
void set_sorted(SortedSites& list, const char* name, const uint32_t* sites, int count) {
    list.n = 0;
    if (!sites || count <= 0) return;
    if (count > kSortedCap) {
        std::fprintf(stderr,
                     "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay vanilla in "
                     "interpreted code\n",
                     name, count, kSortedCap);
        // The cut comes before the sort, so the sites lost are the last in the caller's order, not
        // those with the highest addresses.
        count = kSortedCap;
    }
    // Masking has to come before sorting: two segment forms of one address would otherwise sort
    // apart and escape std::unique.
    for (int i = 0; i < count; ++i) list.pc[i] = sites[i] & kPhys;
    std::sort(list.pc, list.pc + count);
    list.n = static_cast<int>(std::unique(list.pc, list.pc + count) - list.pc);
}

void set_short(ShortSites& list, const uint32_t* sites, int count) {
    // A negative count becomes 0 and sites past the sixteenth are dropped without a message.
    list.n = sites ? std::clamp(count, 0, kShortCap) : 0;
    for (int i = 0; i < list.n; ++i) list.pc[i] = sites[i] & kPhys;
}

// BLEZ with a register other than $zero.
bool is_blez_of_register(uint32_t w) { return (w & 0xFC1F0000u) == 0x18000000u && ((w >> 21) & 31) != 0; }
// BLTZ or BGEZ, or BLEZ or BGTZ with rt 0.
bool is_sign_branch(uint32_t w) {
    // Opcode 1 with rt 0 or 1 is BLTZ or BGEZ; the limit on rt keeps out the linking forms, which
    // use 16 and 17.
    const uint32_t op = w >> 26, rt = (w >> 16) & 31;
    return (op == 1 && rt <= 1) || ((op == 6 || op == 7) && rt == 0);
}

// Called after the tables are written, so that the refresh finds the new contents.
void changed() { psx::ws::refresh_interpreter_hooks(); }

} // namespace

namespace psx::ws {
// Drops plugin NCLIP sites and the rescue count along with the configured lists.
void cull_sites_reset() {
    s_sites = CullSiteTables{};
    g_psx_ws_sxy_cull_n = 0;
    changed();
}
bool has_sites(SiteList list) {
    switch (list) {
        case SiteList::ScreenX: return s_sites.screen_x.n > 0;
        case SiteList::Bias: return s_sites.bias.n > 0;
        case SiteList::BiasLower: return s_sites.bias_lower.n > 0;
        case SiteList::Slti: return s_sites.slti.n > 0;
        case SiteList::SltiLower: return s_sites.slti_lower.n > 0;
        case SiteList::Range: return s_sites.range.n > 0;
        case SiteList::Negsub: return s_sites.negsub.n > 0;
        case SiteList::Vxrange: return s_sites.vxrange.n > 0;
        case SiteList::Depth: return s_sites.depth.n > 0;
        case SiteList::PlaneNx: return s_sites.plane_nx.n > 0;
        case SiteList::XclipLoad: return s_sites.xclip_load.n > 0;
        case SiteList::Bltz: return s_sites.bltz.n > 0;
        case SiteList::Bgez: return s_sites.bgez.n > 0;
        case SiteList::BranchKeep: return s_sites.branch_keep.n > 0;
        case SiteList::ClipEdgeLoad: return s_sites.clip_edge_x_load.n > 0;
        case SiteList::LocalViewportWidth: return s_sites.local_viewport_width.n > 0;
        case SiteList::BackdropX: return s_sites.backdrop_x.n > 0;
        case SiteList::SignedXBound: return s_sites.signed_x_bound.n > 0;
        case SiteList::MaskedReject: return s_sites.masked_reject.n > 0;
        // Two tables share this answer, because psx_ws_nclip_branch serves both.
        case SiteList::Nclip: return s_sites.nclip.n > 0 || s_sites.nclip_zero.n > 0;
        case SiteList::PackedX: return s_sites.packed_x.n > 0;
        case SiteList::Keep: return s_sites.keep.n > 0;
        case SiteList::Scale: return s_sites.scale.n > 0;
        case SiteList::Sxy: return s_sites.sxy_n > 0;
    }
    // Reached for a value outside the enumerators.
    return false;
}
} // namespace psx::ws

extern "C" {

void gpu_ws_set_cull_screen_x_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.screen_x, "screen_x_sites", sites, count);
    changed();
}
// The three lists are replaced together with one refresh; a null array empties its own list
// without affecting the other two.
void gpu_ws_set_explicit_cull_sites(const uint32_t* bias, int bias_count, const uint32_t* slti, int slti_count,
                                    const uint32_t* range, int range_count) {
    set_sorted(s_sites.bias, "bias_sites", bias, bias_count);
    set_sorted(s_sites.slti, "slti_sites", slti, slti_count);
    set_sorted(s_sites.range, "range_sites", range, range_count);
    changed();
}
void gpu_ws_set_bias_lower_cull_sites(const uint32_t* sites, int count) {
    // Clamped without a message, unlike the other lists.
    SortedSites& l = s_sites.bias_lower;
    l.n = sites ? std::clamp(count, 0, kSortedCap) : 0;
    for (int i = 0; i < l.n; ++i) l.pc[i] = sites[i] & kPhys;
    // The binary search needs this order; duplicates may remain, as they do not disturb it.
    std::sort(l.pc, l.pc + l.n);
    changed();
}
void gpu_ws_set_slti_lower_cull_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.slti_lower, "slti_lower_sites", sites, count);
    changed();
}
void gpu_ws_set_negsub_cull_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.negsub, "negsub_sites", sites, count);
    changed();
}
void gpu_ws_set_vxrange_cull_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.vxrange, "vxrange_sites", sites, count);
    changed();
}
void gpu_ws_set_depth_cull_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.depth, "depth_sites", sites, count);
    changed();
}
void gpu_ws_set_plane_nx_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.plane_nx, "plane_nx_sites", sites, count);
    changed();
}
void gpu_ws_set_xclip_load_sites(const uint32_t* sites, int count) {
    set_sorted(s_sites.xclip_load, "xclip_load_sites", sites, count);
    changed();
}
// Replaces all three branch lists, so a caller changing one must pass the others again.
void gpu_ws_set_branch_cull_sites(const uint32_t* bltz, int bltz_count, const uint32_t* bgez, int bgez_count,
                                  const uint32_t* keep, int keep_count) {
    set_sorted(s_sites.bltz, "bltz_sites", bltz, bltz_count);
    set_sorted(s_sites.bgez, "bgez_sites", bgez, bgez_count);
    set_sorted(s_sites.branch_keep, "branch_keep_sites", keep, keep_count);
    changed();
}
void gpu_ws_set_clip_edge_x_load_sites(const uint32_t* sites, int count, int clip_edge_width) {
    set_sorted(s_sites.clip_edge_x_load, "clip_edge_x_load_sites", sites, count);
    // A width of 0 stands for the default of 320; other values are stored as given.
    s_sites.clip_edge_width = clip_edge_width == 0 ? 320 : clip_edge_width;
    changed();
}
void gpu_ws_set_local_viewport_width_sites(const uint32_t* sites, int count) {
    set_short(s_sites.local_viewport_width, sites, count);
    changed();
}
void psx_ws_set_backdrop_sites(const uint32_t* sites, int count) {
    set_short(s_sites.backdrop_x, sites, count);
    changed();
}
void gpu_ws_set_signed_x_bound_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    auto& r = s_sites.signed_x_bound;
    // Both arrays are needed to form a record; if either is null the table becomes empty.
    r.n = addresses && expected ? std::clamp(count, 0, kSignedXCap) : 0;
    for (int i = 0; i < r.n; ++i) r.at[i] = {addresses[i] & kPhys, expected[i]};
    changed();
}
void gpu_ws_set_masked_reject_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* reject_masks,
                                    int count) {
    // Too many sites end the program here, where the other setters cut the list. The check comes
    // before the null tests, so it applies even when an array is missing.
    if (count > kRecordCap) {
        std::fprintf(stderr, "vavadadiz: invalid masked reject site count %d\n", count);
        std::exit(1);
    }
    auto& r = s_sites.masked_reject;
    r.n = addresses && expected && reject_masks ? std::max(count, 0) : 0;
    for (int i = 0; i < r.n; ++i) r.at[i] = {addresses[i] & kPhys, expected[i], reject_masks[i]};
    changed();
}
void gpu_ws_set_packed_x_sites(const uint32_t* addresses, const uint32_t* expected, int count) {
    auto& r = s_sites.packed_x;
    r.n = addresses && expected ? std::clamp(count, 0, kRecordCap) : 0;
    for (int i = 0; i < r.n; ++i) r.at[i] = {addresses[i] & kPhys, expected[i]};
    changed();
}
void gpu_ws_set_cull_keep_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* results,
                                int count) {
    auto& r = s_sites.keep;
    r.n = addresses && expected && results ? std::clamp(count, 0, kRecordCap) : 0;
    // Any nonzero result is stored as 1, the value a set-on-less-than instruction would produce.
    for (int i = 0; i < r.n; ++i) r.at[i] = {addresses[i] & kPhys, expected[i], results[i] != 0 ? 1u : 0u};
    changed();
}
// The four arrays run in parallel, one entry per site; the operand entry is reduced to 0 for rs or
// 1 for rt.
void gpu_ws_set_cull_scale_sites(const uint32_t* addresses, const uint32_t* expected, const uint32_t* operands,
                                 const int32_t* half_extents, int count) {
    auto& r = s_sites.scale;
    r.n = addresses && expected && operands && half_extents ? std::clamp(count, 0, kRecordCap) : 0;
    for (int i = 0; i < r.n; ++i)
        r.at[i] = {addresses[i] & kPhys, expected[i], operands[i] != 0 ? 1u : 0u, half_extents[i]};
    changed();
}
// Fold addresses, fold words and vertex registers come four to a group, so each of those arrays
// must hold 4 * count entries even when groups have three vertices.
void gpu_ws_set_sxy_cull_sites(const uint32_t* vertex_counts, const uint32_t* fold_addresses,
                               const uint32_t* fold_words, const uint32_t* vertex_regs,
                               const uint32_t* consumer_addresses, const uint32_t* consumer_words, int count) {
    s_sites.sxy_n = 0;
    const bool arrays =
        vertex_counts && fold_addresses && fold_words && vertex_regs && consumer_addresses && consumer_words;
    const int n = arrays ? std::clamp(count, 0, kSxyCap) : 0;
    for (int i = 0; i < n; ++i) {
        // A skipped group leaves no gap: vertex counts 3, 5, 4 store two groups, taken from input
        // positions 0 and 2.
        if (vertex_counts[i] != 3 && vertex_counts[i] != 4) continue;
        SxyGroup& g = s_sites.sxy[s_sites.sxy_n++];
        g.vertices = vertex_counts[i];
        for (int k = 0; k < 4; ++k) {
            g.fold_pc[k] = fold_addresses[4 * i + k] & kPhys;
            g.fold_word[k] = fold_words[4 * i + k];
            // Limits the register number to 0..31.
            g.vertex_reg[k] = vertex_regs[4 * i + k] & 31u;
        }
        g.consumer_pc = consumer_addresses[i] & kPhys;
        g.consumer_word = consumer_words[i];
    }
    // Uses the accepted number of groups, which can be lower than count.
    g_psx_ws_sxy_cull_n = static_cast<uint32_t>(s_sites.sxy_n);
    changed();
}

void psx_mod_set_native_wide_nclip_zero_sites(const uint32_t* pcs, const uint32_t* words, int count) {
    // An invalid call leaves the table as it was.
    if (count < 0 || count > kRecordCap || (count > 0 && (!pcs || !words))) return;
    // Every entry is checked before the first is stored, so one bad address or word rejects the
    // whole call. A count of 0 passes and empties the table.
    for (int i = 0; i < count; ++i)
        if ((pcs[i] & 3) || !is_blez_of_register(words[i])) return;
    auto& r = s_sites.nclip_zero;
    r.n = count;
    for (int i = 0; i < count; ++i) r.at[i] = {pcs[i] & 0x1FFFFFFCu, words[i], false};
    changed();
}
// Follows the same all-or-nothing rule as the zero-site setter, but accepts BLTZ, BGEZ, BLEZ and
// BGTZ.
void psx_mod_set_native_wide_nclip_sites(const uint32_t* pcs, const uint32_t* words, int count) {
    if (count < 0 || count > kRecordCap || (count > 0 && (!pcs || !words))) return;
    for (int i = 0; i < count; ++i)
        if ((pcs[i] & 3) || !is_sign_branch(words[i])) return;
    auto& r = s_sites.nclip;
    r.n = count;
    // The false here drops earlier previous-sign marks, so they must be set again after each call.
    for (int i = 0; i < count; ++i) r.at[i] = {pcs[i] & 0x1FFFFFFCu, words[i], false};
    s_sites.nclip_rescues = 0;
    changed();
}
// Call this after the nclip sites are installed. It marks matching records, duplicates included,
// and does nothing when none matches.
void psx_mod_set_native_wide_nclip_previous_site(uint32_t pc, uint32_t word) {
    auto& r = s_sites.nclip;
    for (int i = 0; i < r.n; ++i)
        if (r.at[i].pc == (pc & kPhys) && r.at[i].word == word) r.at[i].previous_sign = true;
}
uint64_t gpu_ws_native_wide_nclip_rescues(void) { return s_sites.nclip_rescues; }

// These lookups test membership without looking at the margin: a listed site gives 1 even at
// margin 0, and the widening is left to the evaluation functions.
int psx_ws_is_cull_screen_x_site(uint32_t pc) { return s_sites.screen_x.has(pc); }
int psx_ws_is_cull_bias_site(uint32_t pc) { return s_sites.bias.has(pc); }
int psx_ws_is_cull_bias_lower_site(uint32_t pc) { return s_sites.bias_lower.has(pc); }
int psx_ws_is_cull_slti_site(uint32_t pc) { return s_sites.slti.has(pc); }
int psx_ws_is_cull_slti_lower_site(uint32_t pc) { return s_sites.slti_lower.has(pc); }
int psx_ws_is_cull_range_site(uint32_t pc) { return s_sites.range.has(pc); }
int psx_ws_is_cull_negsub_site(uint32_t pc) { return s_sites.negsub.has(pc); }
int psx_ws_is_cull_vxrange_site(uint32_t pc) { return s_sites.vxrange.has(pc); }
int psx_ws_is_cull_depth_site(uint32_t pc) { return s_sites.depth.has(pc); }
int psx_ws_is_cull_plane_nx_site(uint32_t pc) { return s_sites.plane_nx.has(pc); }
int psx_ws_is_cull_xclip_load_site(uint32_t pc) { return s_sites.xclip_load.has(pc); }
int psx_ws_is_cull_bltz_site(uint32_t pc) { return s_sites.bltz.has(pc); }
int psx_ws_is_cull_bgez_site(uint32_t pc) { return s_sites.bgez.has(pc); }
int psx_ws_is_cull_branch_keep_site(uint32_t pc) { return s_sites.branch_keep.has(pc); }
int psx_ws_is_cull_clip_edge_x_load_site(uint32_t pc) { return s_sites.clip_edge_x_load.has(pc); }
int psx_ws_is_local_viewport_width_site(uint32_t pc) { return s_sites.local_viewport_width.has(pc); }
int psx_ws_is_backdrop_site(uint32_t pc) { return s_sites.backdrop_x.has(pc); }
// Needs the instruction word as well as the address, unlike the plain lists.
int psx_ws_is_signed_x_bound_site(uint32_t pc, uint32_t word) {
    return s_sites.signed_x_bound.find(pc, word) != nullptr;
}
int32_t psx_ws_clip_edge_width(void) { return s_sites.clip_edge_width; }

// Returns the branch decision itself rather than a match flag. With mask 0x8000 a value of 1 gives
// 0, while an unmatched site or a closed margin passes taken through.
int psx_ws_masked_reject_site(uint32_t pc, uint32_t word, uint32_t value, int taken) {
    if (psx_ws_x_margin() <= 0) return taken;
    const MaskedSite* s = s_sites.masked_reject.find(pc, word);
    return s ? (value & s->mask) != 0 : taken;
}

// Returns the decision to use for the branch. It falls back to taken when the margin is closed,
// precise NCLIP is off, no site matches or the wide sign is unknown.
int psx_ws_nclip_branch(uint32_t pc, uint32_t word, uint32_t value, int taken) {
    if (psx_ws_x_margin() <= 0 || !psx::ws::precise_nclip()) return taken;
    // The zero table is consulted first, and a match there settles the call without looking at the
    // nclip table.
    if (s_sites.nclip_zero.find(pc, word)) {
        // BLEZ branches on 0. When the GTE reports that this zero is really positive, the branch
        // is suppressed and counted.
        if (value == 0 && gte_nclip_zero_positive(0, pc & kPhys)) {
            ++s_sites.nclip_rescues;
            return 0;
        }
        return taken;
    }
    const NclipSite* s = s_sites.nclip.find(pc, word);
    if (!s) return taken;
    int sign = 0;
    const int known = s->previous_sign ? gte_nclip_native_wide_previous_sign((int32_t)value, &sign)
                                       : gte_nclip_native_wide_sign((int32_t)value, &sign);
    // Without a sign for this value the game's own decision stands.
    if (!known) return taken;
    // Repeats the branch's own condition on the wide sign. For a BLEZ with a negative value but a
    // wide sign of 1, taken is 1 and decided is 0, so the branch is dropped.
    int decided;
    const uint32_t op = word >> 26;
    if (op == 7)
        decided = sign > 0; // BGTZ
    else if (op == 6)
        decided = sign <= 0; // BLEZ
    else if (((word >> 16) & 31) == 0)
        decided = sign < 0; // BLTZ
    else
        decided = sign >= 0; // BGEZ
    // Only a disagreement counts as a rescue; taken is reduced to 0 or 1 first because callers may
    // pass another nonzero value.
    if (decided != (taken != 0)) {
        ++s_sites.nclip_rescues;
        return decided;
    }
    return taken;
}

// Widens an unsigned comparison of x values held in the upper half words. A match returns 1 even
// at margin 0, so out must then carry the ordinary result.
int psx_ws_cull_packed_x_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out) {
    if (!s_sites.packed_x.find(pc, word)) return 0;
    const int32_t m = psx_ws_x_margin();
    int32_t r;
    // Widening needs both low halves empty and a bound of 1 to 1024 in the upper half of rt; other
    // operands are compared unchanged.
    if (m > 0 && rt >= 1 && rt <= 0x0400FFFFu && (rs & 0xFFFFu) == 0 && (rt & 0xFFFFu) == 0) {
        const int64_t x = static_cast<int32_t>(rs) >> 16, bound = rt >> 16;
        // At margin 53, rs 0xFFE00000 (x = -32) against rt 0x01400000 (320) gives 21 >= 0 and 21 <
        // 426, so it passes; the plain unsigned comparison would reject it.
        r = x + m >= 0 && x + m < bound + 2 * int64_t{m};
    } else {
        r = rs < rt;
    }
    if (out) *out = r;
    return 1;
}

// The unwidened result goes to the evaluation function, which returns it at a closed margin and
// the stored one otherwise.
int psx_ws_cull_keep_site(uint32_t pc, uint32_t word, int32_t unwidened, int32_t* out) {
    const KeepSite* s = s_sites.keep.find(pc, word);
    if (!s) return 0;
    if (out) *out = psx_ws_cull_keep_result(unwidened, static_cast<int32_t>(s->result));
    return 1;
}

// Scales one operand and repeats the comparison. With half extent 160 and margin 53, an rt of 320
// becomes 426, so an rs of 400 now passes.
int psx_ws_cull_scale_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, int32_t* out) {
    const ScaleSite* s = s_sites.scale.find(pc, word);
    if (!s) return 0;
    if (s->scale_rt)
        rt = static_cast<uint32_t>(psx_ws_cull_scale(static_cast<int32_t>(rt), s->half_extent));
    else
        rs = static_cast<uint32_t>(psx_ws_cull_scale(static_cast<int32_t>(rs), s->half_extent));
    // Function code 0x2A is SLT, which compares signed; any other word at a matched site is
    // compared unsigned.
    const bool slt = (word & 63u) == 0x2Au;
    if (out) *out = slt ? static_cast<int32_t>(rs) < static_cast<int32_t>(rt) : rs < rt;
    return 1;
}

// Finds the group by the fold at pc, then rereads its other instructions through read_word, so a
// group whose code has been replaced in memory is not used.
uint32_t psx_ws_sxy_cull_vertex_reg(uint32_t pc, uint32_t word, uint32_t (*read_word)(uint32_t addr)) {
    pc &= kPhys;
    for (int i = 0; i < s_sites.sxy_n; ++i) {
        const SxyGroup& g = s_sites.sxy[i];
        int fold = -1;
        for (uint32_t k = 0; k < g.vertices; ++k)
            if (g.fold_pc[k] == pc && g.fold_word[k] == word) fold = static_cast<int>(k);
        // Groups without this fold are skipped before any guest memory is read.
        if (fold < 0) continue;
        bool intact = read_word(g.consumer_pc) == g.consumer_word;
        // The current fold is not reread, since the word passed in has already matched it.
        for (uint32_t k = 0; k < g.vertices && intact; ++k)
            if (static_cast<int>(k) != fold && read_word(g.fold_pc[k]) != g.fold_word[k]) intact = false;
        // A group that is no longer intact does not end the search; a later one containing the
        // same fold may still fit.
        if (intact) return g.vertex_reg[fold];
    }
    return 0;
}

} // extern "C"
