/*
 * Keeps two tables of instruction sites, sorted by address without the segment bits, and the
 * selectors that choose replacement immediates. Each setter rebuilds its table and refreshes the
 * matching live flag, which lets a caller skip lookups that cannot succeed. A lookup finds the
 * address by binary search and also demands the expected instruction word, so other code loaded at
 * the same address is left alone. Selectors change only between begin_activation and
 * end_activation, apart from being cleared.
 */
#include "machine/cpu/sites/site_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The patched instruction sites and the mod immediate selectors.
struct SiteHooksState {
    std::vector<PsxDrawDistanceClampSite> clamp_sites = {};
    std::vector<PsxModImmediateSite> imm_sites = {};
    uint8_t selectors[PSX_MOD_IMMEDIATE_SLOTS] = {};
    bool activation = false;
    bool forbid = false;
    bool session_invalid = false;
};
SiteHooksState s_sites;

// Live needs a site and a nonzero selector, so this runs after every change to either.
void reevaluate_immediates() {
    bool any = false;
    for (uint8_t s : s_sites.selectors) any |= s != 0;
    g_psx_mod_immediate_live = !s_sites.imm_sites.empty() && any;
}

} // namespace

extern "C" {

int g_psx_draw_distance_clamp = 0;
int g_psx_draw_distance_clamp_live = 0;
int g_psx_mod_immediate_live = 0;

void psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* rows, int n) {
    s_sites.clamp_sites.clear();
    if (rows && n > 0) {
        // Rows are cut in the caller's order, before the sort, so the ones kept are not
        // necessarily the lowest addresses.
        if (n > PSX_DRAW_DISTANCE_MAX_SITES) {
            std::fprintf(stderr, "vavadadiz: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", n,
                         PSX_DRAW_DISTANCE_MAX_SITES);
            n = PSX_DRAW_DISTANCE_MAX_SITES;
        }
        s_sites.clamp_sites.assign(rows, rows + n);
        for (auto& s : s_sites.clamp_sites) s.address &= 0x1FFFFFFFu;
        std::stable_sort(s_sites.clamp_sites.begin(), s_sites.clamp_sites.end(),
                         [](const auto& a, const auto& b) { return a.address < b.address; });
    }
    g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && !s_sites.clamp_sites.empty();
}

int psx_draw_distance_clamp_site_count(void) { return (int)s_sites.clamp_sites.size(); }

const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(uint32_t pc, uint32_t word) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    auto it = std::lower_bound(s_sites.clamp_sites.begin(), s_sites.clamp_sites.end(), p,
                               [](const auto& s, uint32_t a) { return s.address < a; });
    if (it == s_sites.clamp_sites.end() || it->address != p || it->expected_word != word) return nullptr;
    return &*it;
}

int psx_mod_set_draw_distance_clamp(int on) {
    // The switch is remembered with an empty table too, and takes effect once sites are set; the
    // return value only tells whether there are any.
    g_psx_draw_distance_clamp = on ? 1 : 0;
    g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && !s_sites.clamp_sites.empty();
    return !s_sites.clamp_sites.empty();
}

int psx_mod_draw_distance_clamp_enabled(void) { return g_psx_draw_distance_clamp; }

void psx_mod_immediate_set_sites(const PsxModImmediateSite* rows, int n) {
    s_sites.imm_sites.clear();
    if (rows && n > 0) {
        if (n > PSX_MOD_IMMEDIATE_MAX_SITES) {
            std::fprintf(stderr, "vavadadiz: [[mod_immediate.sites]] lists %d sites; keeping the first %d\n", n,
                         PSX_MOD_IMMEDIATE_MAX_SITES);
            n = PSX_MOD_IMMEDIATE_MAX_SITES;
        }
        for (int i = 0; i < n; ++i) {
            PsxModImmediateSite s = rows[i];
            // Slots index the 64 selectors, and a selector is at most 15, so rows outside these
            // ranges are skipped; a count of 0 would leave nothing to select.
            if (s.slot > 63 || s.value_count < 1 || s.value_count > 15) continue;
            s.address &= 0x1FFFFFFFu;
            s_sites.imm_sites.push_back(s);
        }
        std::stable_sort(s_sites.imm_sites.begin(), s_sites.imm_sites.end(), [](const auto& a, const auto& b) {
            return a.address != b.address ? a.address < b.address : a.expected_word < b.expected_word;
        });
    }
    reevaluate_immediates();
}

int psx_mod_immediate_site_count(void) { return (int)s_sites.imm_sites.size(); }
uint32_t psx_mod_immediate_selector(uint32_t slot) {
    return slot < PSX_MOD_IMMEDIATE_SLOTS ? s_sites.selectors[slot] : 0;
}
uint32_t psx_mod_immediate_select(uint32_t slot) { return psx_mod_immediate_selector(slot); }

int psx_mod_set_immediate_selector(uint32_t slot, uint32_t value) {
    if (slot >= PSX_MOD_IMMEDIATE_SLOTS || value > 15 || !s_sites.activation) return 0;
    // Where selection is forbidden, asking for a nonzero value also marks the session invalid
    // until the next reset or session start; clearing a slot to 0 is still allowed.
    if (s_sites.forbid && value != 0) {
        s_sites.session_invalid = true;
        return 0;
    }
    s_sites.selectors[slot] = (uint8_t)value;
    reevaluate_immediates();
    return 1;
}

void psx_mod_immediate_reset(void) {
    std::memset(s_sites.selectors, 0, sizeof s_sites.selectors);
    s_sites.activation = false;
    s_sites.forbid = false;
    s_sites.session_invalid = false;
    reevaluate_immediates();
}

void psx_mod_immediate_begin_session(int forbid) {
    // The old selectors go before the new rule applies, so none survives into a session that
    // forbids them.
    std::memset(s_sites.selectors, 0, sizeof s_sites.selectors);
    s_sites.activation = false;
    s_sites.session_invalid = false;
    s_sites.forbid = forbid != 0;
    reevaluate_immediates();
}

void psx_mod_immediate_begin_activation(void) { s_sites.activation = true; }
void psx_mod_immediate_end_activation(void) { s_sites.activation = false; }
int psx_mod_immediate_session_valid(void) { return !s_sites.session_invalid; }

uint32_t psx_mod_immediate_patch(uint32_t pc, uint32_t word) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    auto it = std::lower_bound(s_sites.imm_sites.begin(), s_sites.imm_sites.end(), p,
                               [](const auto& s, uint32_t a) { return s.address < a; });
    // Rows of one address may differ in expected word, so all of them are searched.
    for (; it != s_sites.imm_sites.end() && it->address == p; ++it) {
        if (it->expected_word != word) continue;
        const uint32_t sel = s_sites.selectors[it->slot];
        if (sel == 0 || sel > it->value_count) return word;
        // Selectors count from 1, 0 meaning the game's own value. Word 0x24020010 with selector 2
        // and values 0x20, 0x30 becomes 0x24020030; a selector past value_count leaves the word as
        // it was.
        return (word & 0xFFFF0000u) | it->values[sel - 1];
    }
    return word;
}

int psx_game_address_in_text(uint32_t) { return 0; }
int psx_game_text_native_ok(uint32_t) { return 0; }
int psx_game_text_native_ok_full(uint32_t) { return 0; }
int psx_game_source_page_crc32(uint32_t* out1, uint32_t* out2, uint32_t* out3) {
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    if (out3) *out3 = 0;
    return 0;
}

} // extern "C"
