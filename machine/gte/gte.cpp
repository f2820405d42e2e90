/*
 * Keeps the GTE registers and runs its commands. The registers live as raw words in CPUState; a
 * command unpacks them into a GTEState, dispatches on that and packs the result back. Guest
 * register moves work either on the words or, through the mtc2 family, on an unpacked state, and
 * both must agree on sign extension and mirrored registers. A replay flag shared by these paths
 * holds back notes to the precision code and the hooks.
 */
#include "machine/gte/gte.h"

#include <cstring>
#include <initializer_list>

#include "machine/core/fatal_halt.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/gte_stalls.h"
#include "machine/gte/pgxp.h"

extern "C" {
// When set, called before a projecting command is unpacked, so it may change the control words; a
// nonzero result asks for the first eight to be put back afterwards.
int (*g_psx_projection_command)(CPUState* ctx, uint32_t command) = nullptr;
}

namespace psx {
GteHooks g_gte_hooks = {};
}

namespace VAVAdadiz::GTE {

namespace {

uint8_t s_replay_side_effects = 0;

// Control words that read back sign-extended (RT33, L33, LB3, H, DQA, ZSF3, ZSF4).
constexpr uint32_t kCtrlSignExtended = 0x6C101010u;

inline uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }
inline uint32_t zext16(uint32_t v) { return v & 0xFFFFu; }
// The casts to uint16_t keep a negative low half from spreading into the high one: pair(-1, 2) is
// 0x0002FFFF.
inline uint32_t pair(int16_t lo, int16_t hi) { return (uint16_t)lo | ((uint32_t)(uint16_t)hi << 16); }

// Bit 31 sums up the error bits, so it is raised from them after the write mask is applied.
inline uint32_t flag_from_write(uint32_t value) {
    uint32_t f = value & kFlagWritableMask;
    if (value & kFlagErrorMask) f |= 0x80000000u;
    return f;
}

inline uint32_t packed_from_words(const uint32_t* d) {
    return gte_pack_irgb((int16_t)d[9], (int16_t)d[10], (int16_t)d[11]);
}

// Nine 16-bit elements sit in five words, low half first; the fifth word holds only the last
// element.
void unpack_matrix(const uint32_t* w, int16_t* m) {
    for (int i = 0; i < 4; ++i) {
        m[2 * i] = (int16_t)w[i];
        m[2 * i + 1] = (int16_t)(w[i] >> 16);
    }
    m[8] = (int16_t)w[4];
}

void pack_matrix(const int16_t* m, uint32_t* w) {
    for (int i = 0; i < 4; ++i) w[i] = pair(m[2 * i], m[2 * i + 1]);
    w[4] = sext16((uint16_t)m[8]);
}

// Brings the words to the form gte_pack writes: signed halves sign-extended, unsigned ones
// zero-extended, and the derived registers 15, 28, 29 and 31 rebuilt from their sources. Running
// it twice changes nothing more.
void gte_cpu_canonicalize_backing(CPUState* ctx) {
    uint32_t* d = ctx->gte_data;
    uint32_t* c = ctx->gte_ctrl;
    d[1] = sext16(d[1]);
    d[3] = sext16(d[3]);
    d[5] = sext16(d[5]);
    d[7] = zext16(d[7]);
    for (int i = 8; i <= 11; ++i) d[i] = sext16(d[i]);
    d[15] = d[14];
    for (int i = 16; i <= 19; ++i) d[i] = zext16(d[i]);
    d[28] = d[29] = packed_from_words(d);
    d[31] = (uint32_t)gte_count_leading((int32_t)d[30]);
    // These are the registers whose bits are set in kCtrlSignExtended; the list and the mask have
    // to change together.
    for (unsigned r : {4u, 12u, 20u, 26u, 27u, 29u, 30u}) c[r] = sext16(c[r]);
}

[[noreturn]] void unknown_command(uint32_t command) {
    psx_crash_fatalf("GTE: unknown command 0x%02X (word 0x%07X)", command & 0x3Fu, command);
}

// Runs one command from the CPU's words and back. The order matters: hook, unpack, dispatch,
// source notes, pack, then the restore.
void gte_execute_impl(CPUState* ctx, uint32_t command, bool charge) {
    // Keeps the 25 command bits: 0x4A180001 becomes 0x00180001, whose low six bits select function
    // 1.
    command &= 0x1FFFFFFu;
    const uint32_t funct = command & 0x3Fu;
    // 0x01 projects one vertex and 0x30 projects three.
    const bool projects = funct == 0x01 || funct == 0x30;

    uint32_t saved_rt_tr[8];
    bool restore = false;
    if (projects && g_psx_projection_command) {
        // The first eight control words hold the rotation (0 to 4) and the translation (5 to 7),
        // saved before the hook can alter them.
        std::memcpy(saved_rt_tr, ctx->gte_ctrl, sizeof saved_rt_tr);
        restore = g_psx_projection_command(ctx, command) != 0;
    }

    GTEState s;
    gte_unpack(ctx, &s);
    if (projects && !s_replay_side_effects && psx::g_gte_hooks.ws_note_project)
        psx::g_gte_hooks.ws_note_project(funct == 0x30 ? 3 : 1);

    psx::gte::nclip_clear_exact_zero();
    // unknown_command does not return, so the steps below run only after a successful dispatch.
    if (!gte_dispatch(&s, command)) unknown_command(command);
    pgxp_gte_op_end(funct);
    // Notes come after the dispatch, when sxy holds the results: three for function 0x30, while a
    // single projection leaves its one in sxy[2].
    if (projects && !s_replay_side_effects && psx::gte::fg_sources_enabled()) {
        // Which guest call projected each vertex: the return address names it.
        const uint32_t site = ctx->gpr[31] & 0x1FFFFFFFu;
        const uint32_t h = psx::gte::effective_h(s.h);
        if (funct == 0x30)
            for (int i = 0; i < 3; ++i) psx::gte::fg_source_note(s.sxy[i], site, s.v[i], s.rt, s.tr, h);
        else
            psx::gte::fg_source_note(s.sxy[2], site, s.v[0], s.rt, s.tr, h);
    }

    gte_pack(&s, ctx);
    // Has to follow gte_pack, which writes the matrix and translation used by the command back
    // into these same words.
    if (restore) std::memcpy(ctx->gte_ctrl, saved_rt_tr, sizeof saved_rt_tr);
    if (charge) psx_gte_set(ctx, PSX_GTE_LAT_M1[funct]);
}

} // namespace

bool gte_replay_side_effects_active() { return s_replay_side_effects & 1u; }

// Squeezes three components into 5 bits each by dropping 7 bits and clamping to 0..31: (300, -5,
// 5000) gives 2, 0 and 31, packed as 0x7C02.
uint32_t gte_pack_irgb(int16_t ir1, int16_t ir2, int16_t ir3) {
    auto c = [](int16_t v) -> uint32_t {
        if (v <= 0) return 0;
        int32_t q = v >> 7;
        return (uint32_t)(q > 31 ? 31 : q);
    };
    return c(ir1) | c(ir2) << 5 | c(ir3) << 10;
}

// Counts the leading bits equal to the sign bit: 1 and -2 both give 31, 0 and -1 give 32.
int32_t gte_count_leading(int32_t lzcs) {
    uint32_t v = (uint32_t)lzcs;
    if (lzcs < 0) v = ~v;
    // __builtin_clz is undefined for 0, so that case is answered separately.
    return v == 0 ? 32 : __builtin_clz(v);
}

// Narrowing casts take just the meaningful half of a 16-bit register, so this also works on words
// that are not yet canonical.
void gte_unpack(const CPUState* ctx, GTEState* s) {
    const uint32_t* d = ctx->gte_data;
    const uint32_t* c = ctx->gte_ctrl;
    for (int i = 0; i < 3; ++i) {
        s->v[i][0] = (int16_t)d[2 * i];
        s->v[i][1] = (int16_t)(d[2 * i] >> 16);
        s->v[i][2] = (int16_t)d[2 * i + 1];
    }
    s->rgbc = d[6];
    s->otz = (uint16_t)d[7];
    for (int i = 0; i < 4; ++i) s->ir[i] = (int16_t)d[8 + i];
    s->sxy[0] = d[12];
    s->sxy[1] = d[13];
    // Words 14 and 15 are the same register seen twice; 14 is the one read.
    s->sxy[2] = s->sxy[3] = d[14];
    for (int i = 0; i < 4; ++i) {
        s->sz[i] = (uint16_t)d[16 + i];
        s->rgb[i] = d[20 + i];
        s->mac[i] = (int32_t)d[24 + i];
    }
    s->lzcs = (int32_t)d[30];
    // Recomputed from the source word rather than read from word 31, so a stale count cannot
    // enter.
    s->lzcr = gte_count_leading(s->lzcs);

    unpack_matrix(c + 0, s->rt);
    unpack_matrix(c + 8, s->llm);
    unpack_matrix(c + 16, s->lcm);
    for (int i = 0; i < 3; ++i) {
        s->tr[i] = (int32_t)c[5 + i];
        s->bk[i] = (int32_t)c[13 + i];
        s->fc[i] = (int32_t)c[21 + i];
    }
    s->ofx = (int32_t)c[24];
    s->ofy = (int32_t)c[25];
    // Zero-extended here although the control word is sign-extended: 0xFFFF8000 loads as 0x8000.
    s->h = (uint16_t)c[26];
    s->dqa = (int16_t)c[27];
    s->dqb = (int32_t)c[28];
    s->zsf3 = (int16_t)c[29];
    s->zsf4 = (int16_t)c[30];
    s->flag = c[31] & kFlagWritableMask;
}

// The reverse of gte_unpack. It rewrites all 64 words, so changes made to them between the two
// calls are lost.
void gte_pack(const GTEState* s, CPUState* ctx) {
    uint32_t* d = ctx->gte_data;
    uint32_t* c = ctx->gte_ctrl;
    for (int i = 0; i < 3; ++i) {
        d[2 * i] = pair(s->v[i][0], s->v[i][1]);
        d[2 * i + 1] = sext16((uint16_t)s->v[i][2]);
    }
    d[6] = s->rgbc;
    d[7] = s->otz;
    for (int i = 0; i < 4; ++i) d[8 + i] = sext16((uint16_t)s->ir[i]);
    d[12] = s->sxy[0];
    d[13] = s->sxy[1];
    d[14] = d[15] = s->sxy[2];
    for (int i = 0; i < 4; ++i) {
        d[16 + i] = s->sz[i];
        d[20 + i] = s->rgb[i];
        d[24 + i] = (uint32_t)s->mac[i];
    }
    // Words 28 and 29 have no field of their own in GTEState; both are rebuilt from ir[1] to
    // ir[3].
    d[28] = d[29] = gte_pack_irgb(s->ir[1], s->ir[2], s->ir[3]);
    d[30] = (uint32_t)s->lzcs;
    d[31] = (uint32_t)gte_count_leading(s->lzcs);

    pack_matrix(s->rt, c + 0);
    pack_matrix(s->llm, c + 8);
    pack_matrix(s->lcm, c + 16);
    for (int i = 0; i < 3; ++i) {
        c[5 + i] = (uint32_t)s->tr[i];
        c[13 + i] = (uint32_t)s->bk[i];
        c[21 + i] = (uint32_t)s->fc[i];
    }
    c[24] = (uint32_t)s->ofx;
    c[25] = (uint32_t)s->ofy;
    // Sign-extended to match what a register read returns; unpacking takes the low half again, so
    // the value survives the round trip.
    c[26] = sext16(s->h);
    c[27] = sext16((uint16_t)s->dqa);
    c[28] = (uint32_t)s->dqb;
    c[29] = sext16((uint16_t)s->zsf3);
    c[30] = sext16((uint16_t)s->zsf4);
    c[31] = s->flag;
}

// Writes one data register of an unpacked state. It reports nothing to pgxp, unlike
// gte_write_data.
void gte_mtc2(GTEState* s, uint8_t reg, uint32_t value) {
    switch (reg) {
        case 0:
        case 2:
        case 4:
            // Even registers carry the first two coordinates and odd ones the third; reg / 2 picks
            // the vertex, so 4 and 5 both reach v[2].
            s->v[reg / 2][0] = (int16_t)value;
            s->v[reg / 2][1] = (int16_t)(value >> 16);
            break;
        case 1:
        case 3:
        case 5: s->v[reg / 2][2] = (int16_t)value; break;
        case 6: s->rgbc = value; break;
        case 7: s->otz = (uint16_t)value; break;
        case 8:
        case 9:
        case 10:
        case 11: s->ir[reg - 8] = (int16_t)value; break;
        case 12:
        case 13: s->sxy[reg - 12] = value; break;
        case 14: s->sxy[2] = s->sxy[3] = value; break;
        case 15:
            // A write to 15 pushes onto the queue. The oldest entry must be replaced first, or the
            // new value would overwrite those still to be moved.
            s->sxy[0] = s->sxy[1];
            s->sxy[1] = s->sxy[2];
            s->sxy[2] = s->sxy[3] = value;
            break;
        case 16:
        case 17:
        case 18:
        case 19: s->sz[reg - 16] = (uint16_t)value; break;
        case 20:
        case 21:
        case 22:
        case 23: s->rgb[reg - 20] = value; break;
        case 24:
        case 25:
        case 26:
        case 27: s->mac[reg - 24] = (int32_t)value; break;
        case 28:
            // Expands 5-bit fields by 7 bits, so 31 becomes 3968; packing that again gives back
            // 31.
            s->ir[1] = (int16_t)((value & 0x1F) << 7);
            s->ir[2] = (int16_t)(((value >> 5) & 0x1F) << 7);
            s->ir[3] = (int16_t)(((value >> 10) & 0x1F) << 7);
            break;
        case 30:
            s->lzcs = (int32_t)value;
            s->lzcr = gte_count_leading(s->lzcs);
            break;
        default: break; // ORGB, LZCR and out-of-range registers are read-only
    }
}

uint32_t gte_mfc2(GTEState* s, uint8_t reg) {
    switch (reg) {
        case 0:
        case 2:
        case 4: return pair(s->v[reg / 2][0], s->v[reg / 2][1]);
        case 1:
        case 3:
        case 5: return sext16((uint16_t)s->v[reg / 2][2]);
        case 6: return s->rgbc;
        case 7: return s->otz;
        case 8:
        case 9:
        case 10:
        case 11: return sext16((uint16_t)s->ir[reg - 8]);
        case 12:
        case 13:
        case 14: return s->sxy[reg - 12];
        // Reading 15 returns the newest entry and, unlike writing it, moves nothing.
        case 15: return s->sxy[2];
        case 16:
        case 17:
        case 18:
        case 19: return s->sz[reg - 16];
        case 20:
        case 21:
        case 22:
        case 23: return s->rgb[reg - 20];
        case 24:
        case 25:
        case 26:
        case 27: return (uint32_t)s->mac[reg - 24];
        case 28:
        case 29: return gte_pack_irgb(s->ir[1], s->ir[2], s->ir[3]);
        case 30: return (uint32_t)s->lzcs;
        // Computed on each read, so the answer does not depend on lzcr being up to date.
        case 31: return (uint32_t)gte_count_leading(s->lzcs);
        default: return 0;
    }
}

void gte_ctc2(GTEState* s, uint8_t reg, uint32_t value) {
    // Word n of a matrix fills elements 2n and 2n + 1: word 3 sets m[6] and m[7].
    auto set_pair = [&](int16_t* m, unsigned word) {
        m[2 * word] = (int16_t)value;
        m[2 * word + 1] = (int16_t)(value >> 16);
    };
    switch (reg) {
        case 0:
        case 1:
        case 2:
        case 3: set_pair(s->rt, reg); break;
        case 4: s->rt[8] = (int16_t)value; break;
        case 5:
        case 6:
        case 7: s->tr[reg - 5] = (int32_t)value; break;
        case 8:
        case 9:
        case 10:
        case 11: set_pair(s->llm, reg - 8u); break;
        case 12: s->llm[8] = (int16_t)value; break;
        case 13:
        case 14:
        case 15: s->bk[reg - 13] = (int32_t)value; break;
        case 16:
        case 17:
        case 18:
        case 19: set_pair(s->lcm, reg - 16u); break;
        case 20: s->lcm[8] = (int16_t)value; break;
        case 21:
        case 22:
        case 23: s->fc[reg - 21] = (int32_t)value; break;
        case 24: s->ofx = (int32_t)value; break;
        case 25: s->ofy = (int32_t)value; break;
        case 26: s->h = (uint16_t)value; break;
        case 27: s->dqa = (int16_t)value; break;
        case 28: s->dqb = (int32_t)value; break;
        case 29: s->zsf3 = (int16_t)value; break;
        case 30: s->zsf4 = (int16_t)value; break;
        // The flag is not stored as written; it passes through the mask, and its summary bit is
        // derived.
        case 31: s->flag = flag_from_write(value); break;
        default: break;
    }
}

// Returns the same sign extension that gte_pack puts in the words, so both routes give a guest the
// same value.
uint32_t gte_cfc2(GTEState* s, uint8_t reg) {
    switch (reg) {
        case 0:
        case 1:
        case 2:
        case 3: return pair(s->rt[2 * reg], s->rt[2 * reg + 1]);
        case 4: return sext16((uint16_t)s->rt[8]);
        case 5:
        case 6:
        case 7: return (uint32_t)s->tr[reg - 5];
        case 8:
        case 9:
        case 10:
        case 11: return pair(s->llm[2 * (reg - 8)], s->llm[2 * (reg - 8) + 1]);
        case 12: return sext16((uint16_t)s->llm[8]);
        case 13:
        case 14:
        case 15: return (uint32_t)s->bk[reg - 13];
        case 16:
        case 17:
        case 18:
        case 19: return pair(s->lcm[2 * (reg - 16)], s->lcm[2 * (reg - 16) + 1]);
        case 20: return sext16((uint16_t)s->lcm[8]);
        case 21:
        case 22:
        case 23: return (uint32_t)s->fc[reg - 21];
        case 24: return (uint32_t)s->ofx;
        case 25: return (uint32_t)s->ofy;
        // Held unsigned yet read back sign-extended: 0x8000 returns 0xFFFF8000.
        case 26: return sext16(s->h);
        case 27: return sext16((uint16_t)s->dqa);
        case 28: return (uint32_t)s->dqb;
        case 29: return sext16((uint16_t)s->zsf3);
        case 30: return sext16((uint16_t)s->zsf4);
        case 31: return s->flag;
        default: return 0;
    }
}

} // namespace VAVAdadiz::GTE

using namespace VAVAdadiz::GTE;

extern "C" {

// Charges the command's latency to the CPU; psx_hle_gte_execute does the same work without that
// charge.
void gte_execute(CPUState* ctx, uint32_t command) { gte_execute_impl(ctx, command, true); }

void psx_hle_gte_execute(CPUState* ctx, uint32_t command) { gte_execute_impl(ctx, command, false); }

// Normalises on the way out instead of relying on canonical words, and leaves the backing
// unchanged. Registers from 32 up read as 0.
uint32_t gte_read_data(CPUState* ctx, unsigned reg) {
    if (reg >= 32) return 0;
    const uint32_t* d = ctx->gte_data;
    switch (reg) {
        case 1:
        case 3:
        case 5:
        case 8:
        case 9:
        case 10:
        case 11: return sext16(d[reg]);
        case 7:
        case 16:
        case 17:
        case 18:
        case 19: return zext16(d[reg]);
        case 15: return d[14];
        case 28:
        case 29: return packed_from_words(d);
        case 31: return (uint32_t)gte_count_leading((int32_t)d[30]);
        default: return d[reg];
    }
}

// Shifting the mask by reg tests that register's bit: 26 is set, so it is extended, while 5 is
// clear and returned whole.
uint32_t gte_read_ctrl(CPUState* ctx, unsigned reg) {
    if (reg >= 32) return 0;
    uint32_t v = ctx->gte_ctrl[reg];
    return (kCtrlSignExtended >> reg) & 1u ? sext16(v) : v;
}

void gte_write_data(CPUState* ctx, unsigned reg, uint32_t value) {
    if (reg >= 32) return;
    // Done before the write, so the values moved or packed below start from canonical words even
    // when a register was stored raw.
    gte_cpu_canonicalize_backing(ctx);
    uint32_t* d = ctx->gte_data;
    // During a replay the words still change, but pgxp is not told.
    const bool tell_pgxp = !gte_replay_side_effects_active();
    switch (reg) {
        case 1:
        case 3:
        case 5:
        // Register 8 takes no part in the packed colour, so unlike 9 to 11 it leaves 28 and 29
        // alone.
        case 8: d[reg] = sext16(value); break;
        case 9:
        case 10:
        case 11:
            d[reg] = sext16(value);
            d[28] = d[29] = packed_from_words(d);
            break;
        case 7:
        case 16:
        case 17:
        case 18:
        case 19: d[reg] = zext16(value); break;
        case 12:
        case 13:
            d[reg] = value;
            if (tell_pgxp) pgxp_gte_reg_written(reg, value);
            break;
        case 14:
            // Word 15 mirrors 14 and must change with it.
            d[14] = d[15] = value;
            if (tell_pgxp) pgxp_gte_reg_written(reg, value);
            break;
        case 15:
            d[12] = d[13];
            d[13] = d[14];
            d[14] = d[15] = value;
            // The number passed is 15, not 14, which tells a push apart from a plain write of the
            // newest entry.
            if (tell_pgxp) pgxp_gte_reg_written(reg, value);
            break;
        case 28:
            d[9] = (value & 0x1Fu) << 7;
            d[10] = ((value >> 5) & 0x1Fu) << 7;
            d[11] = ((value >> 10) & 0x1Fu) << 7;
            // Equals what packing the three new words would give, because 5-bit fields survive the
            // shift by 7 exactly: 0x0421 sets each to 128, which packs back to 1.
            d[28] = d[29] = value & 0x7FFFu;
            break;
        // The written value is ignored: this register is derived from 9 to 11, just as 31 below is
        // derived from 30.
        case 29: d[28] = d[29] = packed_from_words(d); break;
        case 30:
            d[30] = value;
            d[31] = (uint32_t)gte_count_leading((int32_t)value);
            break;
        case 31: d[31] = (uint32_t)gte_count_leading((int32_t)d[30]); break;
        default: d[reg] = value; break;
    }
}

void gte_write_ctrl(CPUState* ctx, unsigned reg, uint32_t value) {
    if (reg >= 32) return;
    gte_cpu_canonicalize_backing(ctx);
    // The flag needs its mask and summary bit; the other registers are stored whole or
    // sign-extended.
    if (reg == 31)
        ctx->gte_ctrl[31] = flag_from_write(value);
    else
        ctx->gte_ctrl[reg] = (kCtrlSignExtended >> reg) & 1u ? sext16(value) : value;
}

// Precise positions belong to the earlier register contents, so they are invalidated along with
// the normalising; during speculation the new correction generation is put off until its end.
void gte_canonicalize_cpu_state(CPUState* ctx) {
    gte_cpu_canonicalize_backing(ctx);
    pgxp_invalidate_all();
    gte_precision_timeline_invalidate();
}

// Does not nest. The caller that gets 1 owns the matching end; one that gets 0 must not call it,
// or the outer replay would lose its suppression early.
int gte_replay_side_effects_begin(void) {
    if (s_replay_side_effects & 1u) return 0;
    s_replay_side_effects |= 1u;
    pgxp_suppress_begin();
    return 1;
}

void gte_replay_side_effects_end(void) {
    // An end with no replay running does nothing, so pgxp_suppress_end is not called without its
    // begin.
    if (!(s_replay_side_effects & 1u)) return;
    pgxp_suppress_end();
    s_replay_side_effects &= (uint8_t)~1u;
}

} // extern "C"
