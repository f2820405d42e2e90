/*
 * Changes the results of chosen guest instructions through a table of hooks, so that guest code
 * can keep what lies beyond its original screen edges. Most entry points take a PC with the
 * instruction's operands or ordinary result, ask the hooks in a fixed order and hand back the
 * replaced result or the ordinary one. Sites are recognised by hooks or by scanning the RAM words
 * around the PC, and direct-mapped caches hold the answers of those scans. After the hook table
 * changes, ws_site_hooks_changed must run, since ws_word_has_site_hooks relies on the flag it
 * sets.
 */
#include "machine/cpu/sites/widescreen_sites.h"

#include <algorithm>
#include <cstring>

#include "machine/cpu/interpreter/instruction_results.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/le_bytes.h"

extern "C" {
// A null entry means the hook is absent; each use tests the pointers it needs first, so the zeroed
// table leaves guest results as they are.
PsxWidescreenHooks g_psx_ws_hooks = {};
uint32_t g_ws_bd_from_interp = 0;
uint32_t g_ws_backdrop_lo = 0, g_ws_backdrop_hi = 0;
uint32_t g_ws_alu_sites_live = 0;
}

namespace {

// A power of two, since a slot is picked with a mask: (pc >> 2) & 8191. PCs 32 KiB apart share a
// slot, and the later answer replaces the earlier.
constexpr uint32_t kCacheSize = 8192;
constexpr uint32_t kScratchCameraX = 0x1F800176u;
constexpr uint32_t kDivideBy5Magic = 0x66666667u; // hi of x * this, >> 5: x / 80
constexpr int kMaxEdges = 32;

// One automatic-detection answer, valid while PC, code generation and word all match.
struct CacheEntry {
    uint32_t pc = 0, gen = 0, word = 0;
    uint32_t result = 0;
    int32_t magnitude = 0;
    // Tells an empty entry from a real answer for PC 0, generation 0 and word 0, which the other
    // defaults would match.
    bool filled = false;
};

struct SiteCaches {
    CacheEntry cull[kCacheSize];
    CacheEntry cull_bltz[kCacheSize];
    CacheEntry backdrop[kCacheSize];
};
SiteCaches s_cache;

uint32_t op_of(uint32_t w) { return w >> 26; }
uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
uint32_t fn_of(uint32_t w) { return w & 63; }
int32_t simm_of(uint32_t w) { return (int16_t)(w & 0xFFFF); }

constexpr uint32_t kSpecial = 0, kRegimm = 1, kJ = 2, kJal = 3, kBeq = 4, kBgtz = 7, kAddi = 8, kAddiu = 9, kSlti = 10,
                   kSltiu = 11, kOri = 13, kLui = 15, kCop0 = 16, kCop2 = 18, kLh = 33, kLw = 35, kLhu = 37;
constexpr uint32_t kSll = 0, kSra = 3, kJr = 8, kJalr = 9, kMfhi = 16, kMflo = 18, kMult = 24, kAddu = 33, kSub = 34,
                   kSubu = 35, kAnd = 36, kOr = 37, kSlt = 42, kSltu = 43;

bool is_move(uint32_t w) { // ADDU or OR with one operand r0
    return op_of(w) == kSpecial && (fn_of(w) == kAddu || fn_of(w) == kOr) && (rs_of(w) == 0 || rt_of(w) == 0);
}
uint32_t moved_from(uint32_t w) { return rs_of(w) == 0 ? rt_of(w) : rs_of(w); }
bool is_jump_or_branch(uint32_t w) {
    const uint32_t op = op_of(w);
    return (op >= kRegimm && op <= kBgtz) || (op == kSpecial && (fn_of(w) == kJr || fn_of(w) == kJalr));
}
bool is_call(uint32_t w) { return op_of(w) == kJal || (op_of(w) == kSpecial && fn_of(w) == kJalr); }

// The register a word writes (0 for none).
uint32_t writer_of(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == kSpecial) {
        const uint32_t f = fn_of(w);
        if (f == kMfhi || f == kMflo || f < 8 || f == kJalr || (f >= 0x20 && f <= 0x2B)) return rd_of(w);
        return 0;
    }
    if ((op >= 32 && op <= 38) || (op >= kAddi && op <= kLui)) return rt_of(w);
    if ((op == kCop0 || op == kCop2) && rs_of(w) < 3) return rt_of(w);
    if (op == kJal) return 31;
    return 0;
}

// A code window read from RAM around a physical address.
struct Window {
    uint32_t words[258];
    uint32_t base = 0; // physical address of words[0]
    int count = 0;
    int index = 0; // of the PC
};

// For phys 0x10000 and after 512 the window starts at 0xFE00, holds 257 words and has the PC at
// index 128. Near the start of RAM it begins at 0 and the index shrinks, near the end count does,
// so users must go by index and count.
Window window_at(uint32_t phys, uint32_t after) {
    Window w;
    const uint32_t lo = phys >= 512 ? ((phys - 512) & ~3u) : 0;
    uint32_t hi = phys + after + 4; // the word at phys + after included
    if (hi > g_psx_ram_size) hi = g_psx_ram_size;
    w.base = lo;
    for (uint32_t a = lo; a < hi && w.count < (int)(sizeof w.words / 4); a += 4)
        w.words[w.count++] = psx::le::load(g_psx_ram + a, 4);
    w.index = (int)((phys - lo) >> 2);
    return w;
}

// Whether the conditional branch at index at goes to index target.
bool branch_targets(const uint32_t* words, int at, int target) {
    const uint32_t w = words[at];
    const uint32_t op = op_of(w);
    if (!(op == kRegimm || (op >= kBeq && op <= kBgtz))) return false;
    // The offset counts from the delay slot: a branch at index 10 with offset 5 goes to 10 + 1 + 5
    // = 16.
    return (int64_t)at + 1 + simm_of(w) == target;
}

// The walk both tracers share: back from index, through the one branch that reaches a
// position a J cuts off; visit(position) decides at the register's writer.
template <typename AtWriter>
bool trace_back(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, AtWriter at_writer, int depth,
                bool (*again)(const uint32_t*, uint32_t, int, int, uint32_t, int, void*), void* state) {
    int cur = index;
    for (;;) {
        // A J two words back, with its delay slot one word back, means control does not fall
        // through to cur. The register's value then comes by a branch to cur, looked for only
        // among earlier words and down to lower. With no such branch, or with several, the path is
        // unknown and the trace fails.
        if (cur - 2 >= 0 && op_of(words[cur - 2]) == kJ) {
            int found = -1, n = 0;
            for (int b = cur - 3; b >= lower && b >= 0; --b)
                if (branch_targets(words, b, cur)) {
                    found = b;
                    ++n;
                }
            if (n != 1) return false;
            // found + 2 puts the branch's delay slot first in the walk, as it runs before the
            // target is reached. The depth drops by one, which bounds the recursion.
            return again(words, base, found + 2, lower, reg, depth - 1, state);
        }
        const int i = cur - 1;
        if (i < lower || i < 0) return false;
        const uint32_t w = words[i];
        // By the MIPS calling convention a callee preserves s0 to s7 (16 to 23); for any other
        // register the walk stops at a call.
        if ((reg < 16 || reg > 23) && is_call(w)) return false;
        if (writer_of(w) == reg) return at_writer(i, w);
        cur = i;
    }
}

bool constant_again(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth, void* out) {
    return psx_ws_bd_constant(words, base, index, lower, reg, depth, static_cast<uint32_t*>(out)) != 0;
}
bool camera_again(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth, void*) {
    return psx_ws_bd_camera(words, base, index, lower, reg, depth) != 0;
}

// index is the position in the window, -1 until the edge is found; constant is what the
// instruction adds to the tracked value, 0 for a move.
struct Edge {
    int index = -1;
    int32_t constant = 0;
    uint32_t reg = 0;
};

// One edge instruction: kind 1 is the edge with the smaller added constant, kind 2 the one with
// the larger, and magnitude is the distance between the two constants.
struct EdgeSite {
    uint32_t address;
    uint32_t kind;
    int32_t magnitude;
};

enum class Track { BothEdges, NotFound, GiveUp };

// Matches the code that clamps a negative quotient to zero after a move of t to rd at e: SLL t by
// 16, BGEZ t to e + 6, ADDIU t = rd + c in the delay slot, rd cleared, the same ADDIU again. A
// quotient of 4 branches away with t = 4 + c; -2 falls through, so rd becomes 0 and t becomes c.
// Both ways t is rd + c at e + 6.
bool skip_pattern(const Window& w, int e, uint32_t t, uint32_t rd) {
    if (e + 5 >= w.count) return false;
    const uint32_t* x = w.words;
    const uint32_t sll = x[e + 1], bgez = x[e + 2], addiu = x[e + 3], clear = x[e + 4], again = x[e + 5];
    return op_of(sll) == kSpecial && fn_of(sll) == kSll && rd_of(sll) == t && rt_of(sll) == t && sa_of(sll) == 16 &&
           op_of(bgez) == kRegimm && rt_of(bgez) == 1 && rs_of(bgez) == t && simm_of(bgez) == 3 &&
           op_of(addiu) == kAddiu && rt_of(addiu) == t && rs_of(addiu) == rd && op_of(clear) == kSpecial &&
           fn_of(clear) == kAddu && rd_of(clear) == rd && rs_of(clear) == 0 && rt_of(clear) == 0 && again == addiu;
}

// Follows the quotient from the SRA at sra to the two edges it becomes.
Track track_edges(const Window& w, int sra, uint32_t t, Edge* first, Edge* second) {
    // t is the register that holds the quotient now, and changes when a sum moves it elsewhere.
    // The search starts with eight words after the SRA; the cases below move its end, but keep it
    // inside the window.
    int limit = std::min(sra + 8, w.count - 1);
    for (int e = sra + 1; e <= limit && second->index < 0; ++e) {
        const uint32_t x = w.words[e];
        const uint32_t op = op_of(x);
        if (op == kJ) {
            // Past a J only its delay slot still runs on this path.
            limit = std::min(limit, e + 1);
            continue;
        }
        if (op == kJal || (op >= kBeq && op <= kBgtz) || op == kRegimm ||
            (op == kSpecial && (fn_of(x) == kJr || fn_of(x) == kJalr)))
            break;
        if (is_move(x) && moved_from(x) == t && rd_of(x) != 0) {
            const uint32_t rd = rd_of(x);
            if (rd == t) break;
            if (first->index < 0) {
                // The clamp's own move is not an edge. After it, t holds the clamped value plus a
                // constant, and the edges are looked for relative to that.
                if (skip_pattern(w, e, t, rd)) {
                    limit = std::min(e + 13, w.count - 1);
                    e += 5; // resumes at the sixth word after the move
                    continue;
                }
                *first = {e, 0, rd};
            } else if (rd != first->reg) {
                *second = {e, 0, rd};
            }
            continue;
        }
        if (op == kSpecial &&
            ((fn_of(x) == kAddu && rs_of(x) != 0 && rt_of(x) != 0 && (rs_of(x) == t || rt_of(x) == t)) ||
             (fn_of(x) == kSubu && (rs_of(x) == t || rt_of(x) == t)))) {
            // Adding or subtracting a register before the first edge affects both edges alike, so
            // the trace goes on with the result and eight more words to search. After the first
            // edge it would affect only the second, so the trace ends.
            if (first->index >= 0) break;
            t = rd_of(x);
            limit = std::min(e + 8, w.count - 1);
            continue;
        }
        if ((op == kAddi || op == kAddiu) && rs_of(x) == t) {
            if (first->index < 0) {
                if (rt_of(x) == t) return Track::GiveUp;
                *first = {e, simm_of(x), rt_of(x)};
            } else if (rt_of(x) != first->reg && second->index < 0) {
                *second = {e, simm_of(x), rt_of(x)};
            }
            continue;
        }
        const uint32_t written = writer_of(x);
        const bool alu = op == kSpecial || (op >= kAddi && op <= kLui);
        // Once the tracked value or the first edge's register is overwritten, later words no
        // longer tell anything about this quotient.
        if (alu && written != 0 && (written == t || (first->index >= 0 && written == first->reg))) break;
    }
    return second->index >= 0 ? Track::BothEdges : Track::NotFound;
}

// A site found a second time keeps its first kind and magnitude; once 32 are held, further ones
// are dropped.
void add_site(EdgeSite* sites, int* n, uint32_t address, uint32_t kind, int32_t magnitude) {
    for (int i = 0; i < *n; ++i)
        if (sites[i].address == address) return;
    if (*n < kMaxEdges) sites[(*n)++] = {address, kind, magnitude};
}

// The backdrop edge sites of a window.
int find_edge_sites(const Window& w, EdgeSite* sites) {
    int n = 0;
    for (int m = 0; m < w.count; ++m) {
        const uint32_t mult = w.words[m];
        if (op_of(mult) != kSpecial || fn_of(mult) != kMult || rs_of(mult) == rt_of(mult)) continue;
        const int lower = std::max(m - 48, 0);
        // MULT gives the same product either way round, so each operand is tried as the constant
        // and the other as the camera value.
        const uint32_t orders[2][2] = {{rs_of(mult), rt_of(mult)}, {rt_of(mult), rs_of(mult)}};
        for (const auto& order : orders) {
            uint32_t constant = 0;
            if (!psx_ws_bd_constant(w.words, w.base, m, lower, order[0], 4, &constant) || constant != kDivideBy5Magic)
                continue;
            if (!psx_ws_bd_camera(w.words, w.base, m, lower, order[1], 8)) continue;
            uint32_t quotient = 0;
            bool done = false, give_up = false;
            // The product's high word must be fetched by MFHI and shifted right by 5 within 17
            // words, with no jump or branch between. For x = 800 the high word is 320 and the
            // shift gives 10, which is 800 / 80.
            for (int k = m + 1; k <= std::min(m + 17, w.count - 1) && !done && !give_up; ++k) {
                const uint32_t x = w.words[k];
                if (is_jump_or_branch(x)) break;
                if (op_of(x) == kSpecial && fn_of(x) == kMfhi) {
                    quotient = rd_of(x);
                    continue;
                }
                if (op_of(x) == kSpecial && fn_of(x) == kSra && sa_of(x) == 5 && quotient != 0 &&
                    rt_of(x) == quotient) {
                    Edge first, second;
                    const Track r = track_edges(w, k, rd_of(x), &first, &second);
                    if (r == Track::GiveUp) {
                        give_up = true;
                    } else if (r == Track::BothEdges && first.constant != second.constant) {
                        // Constants -1 and 5, for example, give d = 6: the first site gets kind 1,
                        // the second kind 2, both magnitude 6. Found in the other order, d is -6
                        // and the kinds swap with the sites.
                        const int32_t d = second.constant - first.constant;
                        const int32_t mag = d < 0 ? -d : d;
                        add_site(sites, &n, w.base + 4u * (uint32_t)first.index, d < 0 ? 2u : 1u, mag);
                        add_site(sites, &n, w.base + 4u * (uint32_t)second.index, d < 0 ? 1u : 2u, mag);
                        done = true;
                    }
                }
            }
            if (done) break; // on to the next MULT
        }
    }
    return n;
}

CacheEntry* cached(CacheEntry* table, uint32_t pc, uint32_t word) {
    CacheEntry& e = table[(pc >> 2) & (kCacheSize - 1)];
    if (e.filled && e.pc == pc && e.gen == g_dirty_ram_code_gen && e.word == word) return &e;
    return nullptr;
}
CacheEntry& fill(CacheEntry* table, uint32_t pc, uint32_t word, uint32_t result, int32_t magnitude = 0) {
    CacheEntry& e = table[(pc >> 2) & (kCacheSize - 1)];
    e = {pc, g_dirty_ram_code_gen, word, result, magnitude, true};
    return e;
}

uint32_t word_at(uint32_t phys) { return phys + 4 <= g_psx_ram_size ? psx::le::load(g_psx_ram + phys, 4) : 0; }

// A hook that is installed and says yes for this PC.
inline bool at(int (*is_site)(uint32_t), uint32_t phys) { return is_site && is_site(phys); }

// Automatic detection: a width immediate in a function that tests the screen edges.
bool auto_width_test(uint32_t pc, int32_t imm) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    return h.auto_cull_on && h.is_cull_w_imm && h.auto_cull_on() && h.is_cull_w_imm(imm) && ws_cull_site(pc);
}

} // namespace

extern "C" {

int psx_ws_bd_constant(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth,
                       uint32_t* value) {
    // r0 is settled before the depth test, so a small constant loaded by ADDIU rt, r0, 5 still
    // resolves when the last level of depth is used on it.
    if (reg == 0) {
        *value = 0;
        return 1;
    }
    if (depth <= 0) return 0;
    // Understands LUI, ORI, ADDIU and moves: LUI 0x6666 then ORI 0x6667 gives 0x66666667. ORI
    // extends its immediate with zeros and ADDIU with the sign, so LUI 0x8008 then ADDIU -16 gives
    // 0x8007FFF0. value is written only on success.
    auto at_writer = [&](int i, uint32_t w) {
        const uint32_t op = op_of(w);
        uint32_t v = 0;
        if (op == kLui) {
            *value = (w & 0xFFFFu) << 16;
            return true;
        }
        if (op == kOri || op == kAddiu) {
            if (!psx_ws_bd_constant(words, base, i, lower, rs_of(w), depth - 1, &v)) return false;
            *value = op == kOri ? (v | (w & 0xFFFFu)) : v + (uint32_t)simm_of(w);
            return true;
        }
        if (is_move(w)) {
            if (!psx_ws_bd_constant(words, base, i, lower, moved_from(w), depth - 1, &v)) return false;
            *value = v;
            return true;
        }
        return false;
    };
    return trace_back(words, base, index, lower, reg, at_writer, depth, constant_again, value) ? 1 : 0;
}

// Tells whether reg derives from the halfword at 0x1F800176. The load's address must resolve to
// that constant, as LUI 0x1F80 followed by LH with offset 0x176 does. Additions on the way are
// followed through, each costing one level of depth; for SUBU only the first operand counts, since
// the second enters negated.
int psx_ws_bd_camera(const uint32_t* words, uint32_t base, int index, int lower, uint32_t reg, int depth) {
    if (reg == 0 || depth <= 0) return 0;
    auto at_writer = [&](int i, uint32_t w) {
        const uint32_t op = op_of(w);
        if (op == kLh || op == kLhu) {
            uint32_t v = 0;
            return psx_ws_bd_constant(words, base, i, lower, rs_of(w), 4, &v) &&
                   v + (uint32_t)simm_of(w) == kScratchCameraX;
        }
        if (op == kAddi || op == kAddiu) return psx_ws_bd_camera(words, base, i, lower, rs_of(w), depth - 1) != 0;
        if (op == kSpecial && (fn_of(w) == kAddu || fn_of(w) == kSubu || fn_of(w) == kOr)) {
            if (psx_ws_bd_camera(words, base, i, lower, rs_of(w), depth - 1)) return true;
            return fn_of(w) != kSubu && psx_ws_bd_camera(words, base, i, lower, rt_of(w), depth - 1);
        }
        return false;
    };
    return trace_back(words, base, index, lower, reg, at_writer, depth, camera_again, nullptr) ? 1 : 0;
}

// Handed to the sxy_cull_vertex_reg hook as its way to read words. Addresses up to 0x7FFFFF are
// rounded down to a word and read as 0 past the end of RAM; higher ones give all ones.
uint32_t sxy_fold_word(uint32_t addr) { return addr <= 0x7FFFFFu ? word_at(addr & ~3u) : 0xFFFFFFFFu; }

int ws_cull_site(uint32_t pc) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const uint32_t word = word_at(phys);
    if (const CacheEntry* e = cached(s_cache.cull, pc, word)) return (int)e->result;
    int has = 0;
    if (g_psx_ws_hooks.func_has_screen_cull) {
        const Window w = window_at(phys, 512);
        has = g_psx_ws_hooks.func_has_screen_cull(w.words, (uint32_t)w.count) ? 1 : 0;
    }
    return (int)fill(s_cache.cull, pc, word, (uint32_t)has).result;
}

int ws_cull_bltz_site(uint32_t pc) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const uint32_t word = word_at(phys);
    if (const CacheEntry* e = cached(s_cache.cull_bltz, pc, word)) return (int)e->result;
    int cull = 0;
    if (ws_cull_site(pc) && g_psx_ws_hooks.cull_bltz_at) {
        const Window w = window_at(phys, 512);
        cull = g_psx_ws_hooks.cull_bltz_at(w.words, (uint32_t)w.count, (uint32_t)w.index) ? 1 : 0;
    }
    return (int)fill(s_cache.cull_bltz, pc, word, (uint32_t)cull).result;
}

int ws_branch_keep(uint32_t pc, int taken) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (taken && h.is_cull_branch_keep_site && h.x_margin && h.is_cull_branch_keep_site(pc & 0x1FFFFFFFu) &&
        h.x_margin() > 0)
        return 0;
    return taken;
}

// Picks one source for the condition: a listed cull site, then a listed screen X site, then
// automatic detection, else the plain sign test. Whichever decides, the branch rules run on the
// outcome.
int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t value) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const int32_t v = (int32_t)value;
    int taken;
    if (h.is_cull_bltz_site && h.cull_bltz && h.is_cull_bltz_site(phys))
        taken = h.cull_bltz(v);
    else if (h.is_cull_screen_x_site && h.cull_bltz_hi && h.is_cull_screen_x_site(phys))
        taken = h.cull_bltz_hi(v);
    else if (h.auto_cull_on && h.auto_cull_on())
        taken = ws_cull_bltz_site(pc) && h.cull_bltz ? h.cull_bltz(v) : psx::r3000::branch_bltz(value);
    else
        taken = psx::r3000::branch_bltz(value);
    return ws_branch_rules(pc, word, value, taken != 0, kWsAllRules);
}

int dirty_ram_bgez_taken(uint32_t pc, uint32_t word, uint32_t value) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const int32_t v = (int32_t)value;
    const int taken =
        h.is_cull_bgez_site && h.cull_bgez && h.is_cull_bgez_site(pc & 0x1FFFFFFFu) ? h.cull_bgez(v) : psx::r3000::branch_bgez(value);
    return ws_branch_rules(pc, word, value, taken != 0, kWsAllRules);
}

uint32_t ws_clip_edge_load(uint32_t pc, uint32_t value) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (!h.is_cull_clip_edge_x_load_site || !h.clip_edge_x || !h.clip_edge_width ||
        !h.is_cull_clip_edge_x_load_site(pc & 0x1FFFFFFFu))
        return value;
    return (uint32_t)h.clip_edge_x((int32_t)value, h.clip_edge_width());
}

uint32_t ws_backdrop_store_half(uint32_t pc, uint32_t value) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (!h.is_backdrop_site || !h.backdrop_x || !h.is_backdrop_site(pc & 0x1FFFFFFFu)) return value;
    return h.backdrop_x(value) & 0xFFFFu;
}

// The rules run in this order and each sees the outcome of the one before. The last two hooks get
// the PC with its segment bits, unlike the site hooks, which get the masked address.
int ws_branch_rules(uint32_t pc, uint32_t word, uint32_t value, int taken, unsigned rules) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (rules & kWsKeep) taken = ws_branch_keep(pc, taken);
    if ((rules & kWsMaskedReject) && h.masked_reject_site) taken = h.masked_reject_site(pc, word, value, taken);
    if ((rules & kWsNclip) && h.nclip_branch) taken = h.nclip_branch(pc, word, value, taken);
    return taken ? 1 : 0;
}

// Gives kind 1 or 2 for an edge instruction and 0 for any other; the 0 is cached as well, which
// spares a repeated scan of the window. magnitude may be null.
uint32_t ws_backdrop_site_kind(uint32_t pc, int32_t* magnitude) {
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const uint32_t word = word_at(phys);
    if (const CacheEntry* e = cached(s_cache.backdrop, pc, word)) {
        if (magnitude) *magnitude = e->magnitude;
        return e->result;
    }
    const Window w = window_at(phys, 516);
    EdgeSite sites[kMaxEdges];
    const int n = find_edge_sites(w, sites);
    uint32_t kind = 0;
    int32_t mag = 0;
    for (int i = 0; i < n; ++i)
        if (sites[i].address == phys) {
            kind = sites[i].kind;
            mag = (int16_t)sites[i].magnitude;
            break;
        }
    fill(s_cache.backdrop, pc, word, kind, mag);
    if (magnitude) *magnitude = mag;
    return kind;
}

// Does the edge instruction's work itself: 1 means the widened result has already been put in the
// destination register, and executing the word afterwards would undo it; 0 means nothing was
// changed.
int ws_backdrop_value_site(CPUState* ctx, uint32_t pc, uint32_t word) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (!h.backdrop_preload || !h.backdrop_value || !h.backdrop_preload()) return 0;
    int32_t magnitude = 0;
    const uint32_t kind = ws_backdrop_site_kind(pc, &magnitude);
    if (kind != 1 && kind != 2) return 0;
    const uint32_t op = op_of(word);
    const bool immediate = op == kAddi || op == kAddiu;
    uint32_t value;
    // The value the instruction would have produced: a sum for ADDI and ADDIU, else the source of
    // a move, the only other form an edge can have.
    if (immediate)
        value = ctx->gpr[rs_of(word)] + (uint32_t)simm_of(word);
    else
        value = rt_of(word) != 0 ? ctx->gpr[rt_of(word)] : ctx->gpr[rs_of(word)];
    const uint32_t dest = immediate ? rt_of(word) : rd_of(word);
    const uint32_t old_value = ctx->gpr[dest];
    g_ws_bd_from_interp = 1;
    const uint32_t widened = h.backdrop_value(value, kind == 2, magnitude);
    if (dest != 0) ctx->gpr[dest] = widened;
    // Read after the write above, so a destination among s0, s4 and s7 shows its widened value
    // here.
    const int32_t index = (int16_t)ctx->gpr[23];
    // The upper half of this little-endian word is the halfword at 0x1F800176, the one
    // psx_ws_bd_camera looks for.
    const uint32_t scratch_half = psx_read_word(0x1F800174u) >> 16;
    const uint32_t s0 = ctx->gpr[16], s4 = ctx->gpr[20];
    if (h.backdrop_ring_note)
        h.backdrop_ring_note(pc, kind, magnitude, old_value, widened, index, scratch_half, psx_read_byte(s0 + 3), s0,
                             s4);
    // The word at s4 + 4 * index is used as an offset from s4. With s4 = 0x80100000, index 3 and
    // 0x2000 stored at 0x8010000C, the range runs from 0x80100000 to 0x80102400. For an index
    // outside 1 to 256 the last range stays.
    if (index >= 1 && index <= 256) {
        g_ws_backdrop_lo = s4;
        g_ws_backdrop_hi = s4 + psx_read_word(s4 + 4u * (uint32_t)index) + 1024u;
    }
    return 1;
}

// Must run after hooks are installed or removed: ws_word_has_site_hooks answers 0 while the flag
// is 0. Hooks that serve only branches or the backdrop are left out, as their own functions test
// them directly.
void ws_site_hooks_changed(void) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const bool any = h.is_cull_bias_site || h.is_cull_bias_lower_site || h.is_cull_slti_site ||
                     h.is_cull_slti_lower_site || h.is_cull_range_site || h.is_cull_negsub_site ||
                     h.is_cull_vxrange_site || h.is_cull_depth_site || h.is_cull_plane_nx_site ||
                     h.is_cull_xclip_load_site || h.is_local_viewport_width_site || h.is_signed_x_bound_site ||
                     h.angle_site || h.aspect_cone_site || h.cull_keep_site || h.cull_scale_site ||
                     h.cull_packed_x_site || h.sxy_cull_vertex_reg || h.is_cull_screen_x_site || h.auto_cull_on ||
                     h.bg2d_site;
    g_ws_alu_sites_live = any ? 1u : 0u;
}

// A quick test on the word alone, made without the PC. Nonzero only says that a hook for this kind
// of instruction is installed, not that the PC is a site; the site function still has to decide
// that.
int ws_word_has_site_hooks(uint32_t word) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (!g_ws_alu_sites_live) return 0;
    if (h.bg2d_site) {
        // Every kind below may be a background streaming site.
        switch (op_of(word)) {
            case kAddi:
            case kAddiu:
            case kSlti:
            case kSltiu:
            case kOri:
            case kLui: return 1;
            case kSpecial:
                switch (fn_of(word)) {
                    case kSub:
                    case kSubu:
                    case kAnd:
                    case kSlt:
                    case kSltu: return 1;
                    default: break;
                }
                break;
            default: break;
        }
    }
    // For the computing instructions each case names the hooks the matching cull_ function asks;
    // one added there must be added here, or its site is not reported by this test.
    switch (op_of(word)) {
        case kAddi:
        case kAddiu:
            return h.angle_site || h.is_signed_x_bound_site || h.is_cull_bias_site || h.is_cull_bias_lower_site;
        case kSlti:
            return h.aspect_cone_site || h.cull_keep_site || h.is_cull_depth_site || h.is_cull_screen_x_site ||
                   h.is_cull_slti_lower_site || h.is_cull_slti_site || h.auto_cull_on;
        case kSltiu:
            return h.cull_keep_site || h.is_cull_depth_site || h.is_cull_vxrange_site || h.is_cull_range_site ||
                   h.is_cull_screen_x_site || h.auto_cull_on;
        case kOri: return h.is_signed_x_bound_site != nullptr;
        case kLui: return h.is_signed_x_bound_site || h.is_cull_screen_x_site;
        case kLw: return h.is_local_viewport_width_site || h.is_cull_plane_nx_site || h.is_cull_xclip_load_site;
        case kSpecial:
            switch (fn_of(word)) {
                case kSub:
                case kSubu: return h.is_cull_negsub_site != nullptr;
                case kAnd: return h.sxy_cull_vertex_reg != nullptr;
                case kSlt: return h.cull_scale_site || h.aspect_cone_site || h.cull_keep_site;
                case kSltu:
                    return h.cull_packed_x_site || h.cull_scale_site || h.cull_keep_site || h.is_cull_screen_x_site;
                default: return 0;
            }
        default: return 0;
    }
}

// A background streaming site widens what the instruction (and any cull site there) computed.
static uint32_t bg2d_after(uint32_t pc, int compare, int32_t a, int32_t b, uint32_t result) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    return h.bg2d_site ? h.bg2d_site(pc & 0x1FFFFFFFu, compare, a, b, result) : result;
}

// Here and in the functions below, plain is the instruction's ordinary result and is returned when
// no site matches; the first hook that claims the instruction wins.
static uint32_t cull_addi(uint32_t pc, uint32_t word, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    int32_t out = 0;
    if (h.angle_site && h.angle_site(phys, word, &out)) return (uint32_t)out;
    if (op_of(word) == kAddiu && rs_of(word) == 0 && rt_of(word) != 0 && h.is_signed_x_bound_site && h.screen_x_bound &&
        h.is_signed_x_bound_site(phys, word))
        return (uint32_t)h.screen_x_bound(simm_of(word));
    if (!h.activation_margin) return plain;
    // With a margin of 40 and a plain sum of 100, a lower site gives 60 and the other kind 140.
    if (at(h.is_cull_bias_lower_site, phys)) return plain - (uint32_t)h.activation_margin();
    if (at(h.is_cull_bias_site, phys)) return plain + (uint32_t)h.activation_margin();
    return plain;
}

static uint32_t cull_slti(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const int32_t imm = simm_of(word), v = (int32_t)rs;
    int32_t out = 0;
    if (h.aspect_cone_site && h.aspect_cone_site(ctx, phys, word, (int32_t)plain, &out)) return out != 0;
    if (h.cull_keep_site && h.cull_keep_site(phys, word, (int32_t)plain, &out)) return out != 0;
    if (h.depth_bound && at(h.is_cull_depth_site, phys)) return v < h.depth_bound(imm);
    // Comparing with 0 is a sign test, so it takes the same hook as a BLTZ at a screen X site.
    if (imm == 0 && h.cull_bltz_hi && at(h.is_cull_screen_x_site, phys)) return h.cull_bltz_hi(v) != 0;
    if (h.cull_slti_lower && at(h.is_cull_slti_lower_site, phys)) return h.cull_slti_lower(v, imm) != 0;
    if (h.cull_slti && at(h.is_cull_slti_site, phys)) return h.cull_slti(v, imm) != 0;
    if (h.cull_slti && auto_width_test(pc, imm)) return h.cull_slti(v, imm) != 0;
    return plain;
}

static uint32_t cull_sltiu(uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const int32_t imm = simm_of(word);
    int32_t out = 0;
    if (h.cull_keep_site && h.cull_keep_site(phys, word, (int32_t)plain, &out)) return out != 0;
    if (h.depth_bound && at(h.is_cull_depth_site, phys)) return rs < (uint32_t)h.depth_bound(imm);
    if (h.cull_vxrange && at(h.is_cull_vxrange_site, phys)) return h.cull_vxrange((int32_t)rs, imm) != 0;
    // Fits a range test whose value was already shifted by a bias site. With margin 40, x + 32 <
    // 384 becomes x + 72 < 464: x from -72 to 391 passes in place of -32 to 351, 40 more on each
    // side. The compare is unsigned, so values below the range wrap and fail.
    if (h.activation_margin && at(h.is_cull_range_site, phys))
        return rs < (uint32_t)imm + 2u * (uint32_t)h.activation_margin();
    if (h.cull_sltiu && at(h.is_cull_screen_x_site, phys)) return h.cull_sltiu((int32_t)rs, imm) != 0;
    if (h.cull_sltiu && auto_width_test(pc, imm)) return h.cull_sltiu((int32_t)rs, imm) != 0;
    return plain;
}

static uint32_t cull_ori(uint32_t pc, uint32_t word, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    // As in cull_addi, only the load-constant form can be a bound, but ORI does not extend the
    // sign, so the hook gets 0 to 65535.
    if (rs_of(word) == 0 && rt_of(word) != 0 && h.is_signed_x_bound_site && h.screen_x_bound &&
        h.is_signed_x_bound_site(pc & 0x1FFFFFFFu, word))
        return (uint32_t)h.screen_x_bound((int32_t)(word & 0xFFFFu));
    return plain;
}

static uint32_t cull_lui(uint32_t pc, uint32_t word, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    // player_x_bound takes the shifted register value, cull_lui_hi the bare 16-bit immediate; the
    // result of either becomes the whole register.
    if (h.is_signed_x_bound_site && h.player_x_bound && h.is_signed_x_bound_site(phys, word))
        return (uint32_t)h.player_x_bound((int32_t)plain);
    if (h.cull_lui_hi && at(h.is_cull_screen_x_site, phys)) return (uint32_t)h.cull_lui_hi((int32_t)(word & 0xFFFFu));
    return plain;
}

static uint32_t cull_subu(uint32_t pc, uint32_t word, uint32_t rt, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    // Only a negation, SUBU rd, r0, rt, qualifies. With margin 40 and rt 16 it gives -56 in place
    // of -16.
    if (rs_of(word) == 0 && h.x_margin && at(h.is_cull_negsub_site, pc & 0x1FFFFFFFu))
        return (uint32_t)-h.x_margin() - rt;
    return plain;
}

static uint32_t cull_and(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    if (!h.sxy_cull_vertex_reg || !h.cull_sxy_and) return plain;
    const uint32_t reg = h.sxy_cull_vertex_reg(pc & 0x1FFFFFFFu, word, sxy_fold_word);
    // reg names the operand that holds the vertex, 0 for none; the hook takes it second, so the
    // operands swap when it is rs.
    if (reg == 0) return plain;
    if (reg == rt_of(word)) return (uint32_t)h.cull_sxy_and((int32_t)rs, (int32_t)rt);
    if (reg == rs_of(word)) return (uint32_t)h.cull_sxy_and((int32_t)rt, (int32_t)rs);
    return plain;
}

static uint32_t cull_slt(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    int32_t out = 0;
    if (h.cull_scale_site && h.cull_scale_site(phys, word, rs, rt, &out)) return out != 0;
    if (h.aspect_cone_site && h.aspect_cone_site(ctx, phys, word, (int32_t)plain, &out)) return out != 0;
    if (h.cull_keep_site && h.cull_keep_site(phys, word, (int32_t)plain, &out)) return out != 0;
    return plain;
}

static uint32_t cull_sltu(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    int32_t out = 0;
    if (h.cull_packed_x_site && h.cull_packed_x_site(phys, word, rs, rt, &out)) return out != 0;
    if (h.cull_scale_site && h.cull_scale_site(phys, word, rs, rt, &out)) return out != 0;
    if (h.cull_keep_site && h.cull_keep_site(phys, word, (int32_t)plain, &out)) return out != 0;
    if (h.cull_sltu_band && at(h.is_cull_screen_x_site, phys)) return h.cull_sltu_band((int32_t)rs, (int32_t)rt) != 0;
    return plain;
}

// These wrappers run the cull step first and let the background streaming hook see its result
// last, so both can act on one instruction. The compares also pass their operands; SLTIU's
// immediate goes along sign-extended, just like SLTI's.
uint32_t ws_addi_site(uint32_t pc, uint32_t word, uint32_t plain) { return bg2d_after(pc, 0, 0, 0, cull_addi(pc, word, plain)); }
uint32_t ws_slti_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain) { return bg2d_after(pc, 1, (int32_t)rs, simm_of(word), cull_slti(ctx, pc, word, rs, plain)); }
uint32_t ws_sltiu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain) { return bg2d_after(pc, 1, (int32_t)rs, simm_of(word), cull_sltiu(pc, word, rs, plain)); }
uint32_t ws_ori_site(uint32_t pc, uint32_t word, uint32_t plain) { return bg2d_after(pc, 0, 0, 0, cull_ori(pc, word, plain)); }
uint32_t ws_lui_site(uint32_t pc, uint32_t word, uint32_t plain) { return bg2d_after(pc, 0, 0, 0, cull_lui(pc, word, plain)); }
uint32_t ws_subu_site(uint32_t pc, uint32_t word, uint32_t rt, uint32_t plain) { return bg2d_after(pc, 0, 0, 0, cull_subu(pc, word, rt, plain)); }
uint32_t ws_and_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) { return bg2d_after(pc, 0, 0, 0, cull_and(pc, word, rs, rt, plain)); }
uint32_t ws_slt_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) { return bg2d_after(pc, 1, (int32_t)rs, (int32_t)rt, cull_slt(ctx, pc, word, rs, rt, plain)); }
uint32_t ws_sltu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain) { return bg2d_after(pc, 1, (int32_t)rs, (int32_t)rt, cull_sltu(pc, word, rs, rt, plain)); }

uint32_t ws_lw_site(uint32_t pc, uint32_t value) {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (h.local_viewport_width && at(h.is_local_viewport_width_site, phys))
        return (uint32_t)h.local_viewport_width((int32_t)value);
    if (h.plane_nx && at(h.is_cull_plane_nx_site, phys)) return (uint32_t)h.plane_nx((int32_t)value);
    if (h.xclip_bound && at(h.is_cull_xclip_load_site, phys)) return (uint32_t)h.xclip_bound((int32_t)value);
    return ws_clip_edge_load(pc, value);
}

} // extern "C"
