#include "machine/cpu/interpreter/predecode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

#include "machine/cpu/cpu_switches.h"
#include "machine/cpu/sites/game_option_sites.h"
#include "machine/cpu/interpreter/held_links.h"
#include "machine/cpu/interpreter/instruction_results.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/interpreter_internal.h"
#include "machine/cpu/interpreter/load_delay.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/cpu/r3000_opcodes.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/dma/dma.h"
#include "machine/gte/pgxp.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/bus_plain_store.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/le_bytes.h"
#include "machine/seams/debug.h"
#include "machine/seams/mods.h"

using namespace psx::r3000;
using namespace psx::interp;
namespace load_delay = psx::load_delay;
using psx::RunLink;
using psx::StraightRun;

namespace {

// What the decoded form runs itself; Generic goes to the full interpreter.
enum class Kind : uint8_t {
    Generic,
    // Register and immediate arithmetic: no call out of the instruction.
    Sll,
    Srl,
    Sra,
    Sllv,
    Srlv,
    Srav,
    Addu,
    Subu,
    And,
    Or,
    Xor,
    Nor,
    Slt,
    Sltu,
    Mthi,
    Mtlo,
    Addiu,
    Slti,
    Sltiu,
    Andi,
    Ori,
    Xori,
    Lui,
    Nop, // any of the above that writes r0: nothing to do
    // HI/LO with their interlock, loads and stores: these read the clock or reach the bus.
    Mfhi,
    Mflo,
    Mult,
    Multu,
    Div,
    Divu,
    Lb,
    Lbu,
    Lh,
    Lhu,
    Lw,
    Lwl,
    Lwr,
    Sb,
    Sh,
    Sw,
    Swl,
    Swr,
    // Branches and jumps: a delay slot follows.
    Beq,
    Bne,
    Blez,
    Bgtz,
    Bltz,
    Bgez,
    J,
    Jr,
};

inline bool is_load(Kind k) { return k >= Kind::Lb && k <= Kind::Lwr; }
inline bool is_transfer(Kind k) { return k >= Kind::Beq; }
inline bool is_arith(Kind k) { return k >= Kind::Sll && k <= Kind::Nop; }

// Widescreen site hooks by what they can change; a decoded instruction names the ones that
// apply to it and runs decoded only while none of them is installed.
enum SiteHooks : uint8_t {
    kBackdropValue = 1, // ADDU, OR, ADDIU
    kClipEdgeLoad = 2,  // LH, LHU, LW
    kBackdropStore = 4, // SH
    kBranchKeep = 8,    // every conditional branch
    kMaskedReject = 16, // BNE, BLTZ, BGEZ
    kNclip = 32,        // BLEZ, BGTZ, BLTZ, BGEZ
    kBltzCull = 64,     // BLTZ
    kBgezCull = 128,    // BGEZ
};

// Why a word cannot run in a burst of arithmetic: not an arithmetic kind, or an arithmetic
// kind the backdrop hook looks at (the only site hook an arithmetic kind has).
enum BurstBar : uint8_t { kBurstBackdrop = 1, kBurstNotArith = 2 };

uint8_t site_hooks_of(Kind k) {
    switch (k) {
        case Kind::Addu:
        case Kind::Or:
        case Kind::Addiu: return kBackdropValue;
        case Kind::Lh:
        case Kind::Lhu:
        case Kind::Lw: return kClipEdgeLoad;
        case Kind::Sh: return kBackdropStore;
        case Kind::Beq: return kBranchKeep;
        case Kind::Bne: return kBranchKeep | kMaskedReject;
        case Kind::Blez:
        case Kind::Bgtz: return kBranchKeep | kNclip;
        case Kind::Bltz: return kBranchKeep | kMaskedReject | kNclip | kBltzCull;
        case Kind::Bgez: return kBranchKeep | kMaskedReject | kNclip | kBgezCull;
        default: return 0;
    }
}

struct Decoded {
    uint32_t word; // the word this entry was decoded from
    Kind kind;
    uint8_t rs, rt;
    uint8_t dst;      // the register the instruction writes at once (0: none)
    uint8_t sites;    // the widescreen site hooks that would change its result
    uint8_t clear[3]; // the registers whose load credit it clears
    uint8_t keep[3];  // 0 for each of them; 0xFF for an unused place (slot 0, left as it is)
    uint8_t burst;    // what keeps it out of an arithmetic burst (kBurst*): one test per word
    uint32_t imm;     // extended immediate, shift amount, branch offset in bytes or jump field
    uint32_t mask;    // registers read, for the load-credit step
};

Decoded decode(uint32_t w) {
    Decoded d{};
    d.word = w;
    d.kind = Kind::Generic;
    d.rs = (uint8_t)((w >> 21) & 31);
    d.rt = (uint8_t)((w >> 16) & 31);
    d.mask = reg_mask_of(w);
    const uint8_t rd = (uint8_t)((w >> 11) & 31);
    const uint32_t simm = imm_signed(w), uimm = imm_unsigned(w);
    auto alu = [&](Kind k) {
        d.kind = k;
        d.dst = rd;
    };
    auto imm = [&](Kind k, uint32_t v) {
        d.kind = k;
        d.dst = d.rt;
        d.imm = v;
    };
    switch (w >> 26) {
        case kSpecial:
            switch (w & 63) {
                case kSll: alu(Kind::Sll), d.imm = (w >> 6) & 31; break;
                case kSrl: alu(Kind::Srl), d.imm = (w >> 6) & 31; break;
                case kSra: alu(Kind::Sra), d.imm = (w >> 6) & 31; break;
                case kSllv: alu(Kind::Sllv); break;
                case kSrlv: alu(Kind::Srlv); break;
                case kSrav: alu(Kind::Srav); break;
                case kJr: d.kind = Kind::Jr; break;
                case kMfhi: alu(Kind::Mfhi); break;
                case kMflo: alu(Kind::Mflo); break;
                case kMthi: d.kind = Kind::Mthi; break;
                case kMtlo: d.kind = Kind::Mtlo; break;
                case kMult: d.kind = Kind::Mult; break;
                case kMultu: d.kind = Kind::Multu; break;
                case kDiv: d.kind = Kind::Div; break;
                case kDivu: d.kind = Kind::Divu; break;
                case kAddu: alu(Kind::Addu); break;
                case kSubu: alu(Kind::Subu); break;
                case kAnd: alu(Kind::And); break;
                case kOr: alu(Kind::Or); break;
                case kXor: alu(Kind::Xor); break;
                case kNor: alu(Kind::Nor); break;
                case kSlt: alu(Kind::Slt); break;
                case kSltu: alu(Kind::Sltu); break;
                default: break; // traps, calls, overflow checks, unassigned functions
            }
            break;
        case kRegimm:
            if (d.rt == kBltz) d.kind = Kind::Bltz;
            if (d.rt == kBgez) d.kind = Kind::Bgez;
            d.imm = branch_offset(w);
            break;
        case kJ:
            d.kind = Kind::J;
            d.imm = jump_field(w);
            break;
        case kBeq: d.kind = Kind::Beq, d.imm = branch_offset(w); break;
        case kBne: d.kind = Kind::Bne, d.imm = branch_offset(w); break;
        case kBlez: d.kind = Kind::Blez, d.imm = branch_offset(w); break;
        case kBgtz: d.kind = Kind::Bgtz, d.imm = branch_offset(w); break;
        case kAddiu: imm(Kind::Addiu, simm); break;
        case kSlti: imm(Kind::Slti, simm); break;
        case kSltiu: imm(Kind::Sltiu, simm); break;
        case kAndi: imm(Kind::Andi, uimm); break;
        case kOri: imm(Kind::Ori, uimm); break;
        case kXori: imm(Kind::Xori, uimm); break;
        case kLui: imm(Kind::Lui, alu_lui(uimm)); break;
        case kLb: d.kind = Kind::Lb, d.imm = simm; break;
        case kLbu: d.kind = Kind::Lbu, d.imm = simm; break;
        case kLh: d.kind = Kind::Lh, d.imm = simm; break;
        case kLhu: d.kind = Kind::Lhu, d.imm = simm; break;
        case kLw: d.kind = Kind::Lw, d.imm = simm; break;
        case kLwl: d.kind = Kind::Lwl, d.imm = simm; break;
        case kLwr: d.kind = Kind::Lwr, d.imm = simm; break;
        case kSb: d.kind = Kind::Sb, d.imm = simm; break;
        case kSh: d.kind = Kind::Sh, d.imm = simm; break;
        case kSw: d.kind = Kind::Sw, d.imm = simm; break;
        case kSwl: d.kind = Kind::Swl, d.imm = simm; break;
        case kSwr: d.kind = Kind::Swr, d.imm = simm; break;
        default: break; // ADDI, calls, coprocessors and everything the interpreter refuses
    }
    d.sites = site_hooks_of(d.kind);
    uint32_t read = d.mask & ~1u;
    for (int i = 0; i < 3; ++i) {
        d.clear[i] = read ? (uint8_t)__builtin_ctz(read) : 0;
        d.keep[i] = read ? 0 : 0xFF;
        read &= read - 1;
    }
    if (read) d.kind = Kind::Generic; // more registers than the decoded step clears
    // Written to r0, the work is nothing: no kind's work then writes r0, which stays 0.
    if (is_arith(d.kind) && d.kind != Kind::Mthi && d.kind != Kind::Mtlo && d.dst == 0) d.kind = Kind::Nop;
    d.burst = !is_arith(d.kind) ? kBurstNotArith : d.sites ? kBurstBackdrop : 0;
    return d;
}

// Decoded words per 4 KB page of RAM (8 MB at most) and of the BIOS ROM, made on first use.
constexpr uint32_t kRamPages = 2048, kRomPages = 128, kPageWords = 1024;
struct Page {
    Decoded e[kPageWords];
};

struct PredecodeState {
    bool enabled = true;
    std::unique_ptr<Page> pages[kRamPages + kRomPages];
    psx::PredecodeStats stats = {};
};
PredecodeState s_pd;

Page* make_page(uint32_t index) {
    auto page = std::make_unique<Page>();
    const Decoded zero = decode(0);
    for (Decoded& e : page->e) e = zero;
    s_pd.pages[index] = std::move(page);
    return s_pd.pages[index].get();
}

// Entry i of a page, decoded again when word is not the one it came from.
[[gnu::always_inline]] inline Decoded* refreshed(Page* page, uint32_t i, uint32_t word) {
    Decoded* e = &page->e[i];
    if (e->word != word) {
        *e = decode(word);
        ++s_pd.stats.decodes;
    }
    return e;
}

// The decoded form of the word about to run at pc, under the same address rules as the
// instruction fetch; null where the fetch does not read RAM or ROM directly.
[[gnu::always_inline]] inline const Decoded* decoded(uint32_t pc, uint32_t word) {
    if (pc >= 0xC0000000u || (pc & 3)) return nullptr;
    const uint32_t p = pc & 0x1FFFFFFCu;
    uint32_t index;
    if (p < g_psx_ram_size)
        index = p >> 12;
    else if ((pc & 0x1FF80000u) == 0x1FC00000u)
        index = kRamPages + ((pc & 0x7FFFFu) >> 12);
    else
        return nullptr;
    Page* page = s_pd.pages[index].get();
    if (!page) page = make_page(index);
    return refreshed(page, (p >> 2) & (kPageWords - 1), word);
}

// Everything that makes an instruction do more than its own work: hooks, tracing, the
// source GPU's step boundary, lockstep. Any of them on and the full interpreter runs.
// Precise geometry is not among them: the decoded steps tell it what the interpreter does.
inline bool plain_modes() {
    return s_pd.enabled && g_modes.held && !g_modes.source_gpu && !g_modes.lockstep && !g_psx_mod_instruction_hooks &&
           !g_psx_mod_immediate_live && !g_input_instruction_histogram_active && !g_psx_cpu_step_boundary_cb;
}

inline uint8_t installed_site_hooks() {
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    // None installed is the common case: one test of all of them.
    if (!((uintptr_t)h.backdrop_preload | (uintptr_t)h.is_cull_clip_edge_x_load_site | (uintptr_t)h.is_backdrop_site |
          (uintptr_t)h.is_cull_branch_keep_site | (uintptr_t)h.masked_reject_site | (uintptr_t)h.nclip_branch |
          (uintptr_t)h.is_cull_bltz_site | (uintptr_t)h.is_cull_screen_x_site | (uintptr_t)h.auto_cull_on |
          (uintptr_t)h.is_cull_bgez_site))
        return 0;
    return (uint8_t)((h.backdrop_preload ? kBackdropValue : 0) | (h.is_cull_clip_edge_x_load_site ? kClipEdgeLoad : 0) |
                     (h.is_backdrop_site ? kBackdropStore : 0) | (h.is_cull_branch_keep_site ? kBranchKeep : 0) |
                     (h.masked_reject_site ? kMaskedReject : 0) | (h.nclip_branch ? kNclip : 0) |
                     (h.is_cull_bltz_site || h.is_cull_screen_x_site || h.auto_cull_on ? kBltzCull : 0) |
                     (h.is_cull_bgez_site ? kBgezCull : 0));
}

// The modes a straight-line run keeps in locals, read in one call: the site hooks installed
// (bits 0-7), the widescreen instruction sites (bit 8), the instruction cache (bit 9),
// precise geometry (bit 10); -1 when the modes are not plain.
[[gnu::noinline]] int32_t run_modes() {
    if (!plain_modes()) return -1;
    return (int32_t)installed_site_hooks() | (g_ws_alu_sites_live != 0 ? 0x100 : 0) | (g_modes.icache ? 0x200 : 0) |
           (g_pgxp_active ? 0x400 : 0);
}

// Whether the decoded form may run this instruction now: the straight-line kinds name one
// hook at most, looked at alone.
inline bool runs_decoded(const Decoded* d) {
    if (!d || d->kind == Kind::Generic) return false;
    if (g_ws_alu_sites_live && ws_word_has_site_hooks(d->word)) return false;
    const PsxWidescreenHooks& h = g_psx_ws_hooks;
    switch (d->sites) {
        case 0: return true;
        case kBackdropValue: return !h.backdrop_preload;
        case kClipEdgeLoad: return !h.is_cull_clip_edge_x_load_site;
        case kBackdropStore: return !h.is_backdrop_site;
        default: return !(d->sites & installed_site_hooks());
    }
}

inline bool watched(uint32_t pc) {
    const uint32_t w = psx::switches::kSdWatchPc.get();
    return w != 0 && w == pc;
}

// The cycle step of a decoded instruction: as the interpreter's, its register list unrolled.
inline void decoded_cyc_step(CPUState* ctx, const Decoded& d) {
    charge_base_cycle(ctx);
    ctx->ld_credit[d.clear[0]] &= d.keep[0];
    ctx->ld_credit[d.clear[1]] &= d.keep[1];
    ctx->ld_credit[d.clear[2]] &= d.keep[2];
    commit_load_credit(ctx, 32);
}

inline void set_reg(CPUState* ctx, uint32_t r, uint32_t v) {
    ctx->gpr[r] = v;
    ctx->gpr[0] = 0;
}

// The result of an arithmetic kind that writes a register (not Mthi, Mtlo or Nop), from its
// operands, as instruction_results.h defines it: what run_inner, arith_op and the threaded
// burst take. With k known where it is inlined the switch folds away, and an operand the kind
// does not read is a load dropped. A Lui's imm is its result, made at decode.
[[gnu::always_inline]] inline uint32_t arith_value(Kind k, uint32_t s, uint32_t t, uint32_t imm) {
    switch (k) {
        case Kind::Sll: return alu_sll(t, imm);
        case Kind::Srl: return alu_srl(t, imm);
        case Kind::Sra: return alu_sra(t, imm);
        case Kind::Sllv: return alu_sllv(t, s);
        case Kind::Srlv: return alu_srlv(t, s);
        case Kind::Srav: return alu_srav(t, s);
        case Kind::Addu: return alu_addu(s, t);
        case Kind::Subu: return alu_subu(s, t);
        case Kind::And: return alu_and(s, t);
        case Kind::Or: return alu_or(s, t);
        case Kind::Xor: return alu_xor(s, t);
        case Kind::Nor: return alu_nor(s, t);
        case Kind::Slt: return alu_slt(s, t);
        case Kind::Sltu: return alu_sltu(s, t);
        case Kind::Addiu: return alu_addiu(s, imm);
        case Kind::Slti: return alu_slti(s, imm);
        case Kind::Sltiu: return alu_sltiu(s, imm);
        case Kind::Andi: return alu_andi(s, imm);
        case Kind::Ori: return alu_ori(s, imm);
        case Kind::Xori: return alu_xori(s, imm);
        case Kind::Lui: return imm;
        default: __builtin_unreachable(); // no range check on the jump table
    }
}

// Every kind arith_value answers, for the switches that take one case each.
#define VDZ_ARITH_KINDS(X) \
    X(Kind::Sll) \
    X(Kind::Srl) \
    X(Kind::Sra) \
    X(Kind::Sllv) \
    X(Kind::Srlv) \
    X(Kind::Srav) \
    X(Kind::Addu) \
    X(Kind::Subu) \
    X(Kind::And) \
    X(Kind::Or) \
    X(Kind::Xor) \
    X(Kind::Nor) \
    X(Kind::Slt) \
    X(Kind::Sltu) \
    X(Kind::Addiu) \
    X(Kind::Slti) \
    X(Kind::Sltiu) \
    X(Kind::Andi) \
    X(Kind::Ori) \
    X(Kind::Xori) \
    X(Kind::Lui)

// The work of an arithmetic kind (is_arith: every caller has checked) on the registers.
[[gnu::always_inline]] inline void arith_op(CPUState* ctx, const Decoded& d) {
    uint32_t* g = ctx->gpr;
    const uint32_t s = g[d.rs], t = g[d.rt];
    uint32_t v;
    // One jump on the kind: each case takes its own folded arith_value.
    switch (d.kind) {
#define VDZ_CASE(kind) \
    case kind: v = arith_value(kind, s, t, d.imm); break;
        VDZ_ARITH_KINDS(VDZ_CASE)
#undef VDZ_CASE
        case Kind::Mthi: ctx->hi = s; return;
        case Kind::Mtlo: ctx->lo = s; return;
        case Kind::Nop: return;
        default: __builtin_unreachable(); // no range check on the jump table
    }
    g[d.dst] = v; // never r0 (Nop)
}

// The registers 0..31 whose load credit is not zero, one bit each.
[[gnu::always_inline]] inline uint32_t credit_mask(const CPUState* ctx) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->ld_credit));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx->ld_credit + 16));
    const uint32_t zeros = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero)) |
                           (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero)) << 16;
    return ~zeros;
#else
    uint32_t m = 0;
    for (uint32_t i = 0; i < 32; ++i) m |= (uint32_t)(ctx->ld_credit[i] != 0) << i;
    return m;
#endif
}

// Whether an instruction's load-credit step would change nothing: no credit left on any
// register (mask: credit_mask), the last load's credit committed, a register's credit selected.
[[gnu::always_inline]] inline bool credits_settled(const CPUState* ctx, uint32_t mask) {
    return mask == 0 && ctx->ld_timing_target == PSX_LD_CREDIT_SCRATCH &&
           ctx->ld_last_target == PSX_LD_CREDIT_SCRATCH && ctx->ld_credit[32] == (uint8_t)ctx->ld_timing_credit &&
           ctx->ld_credit_sel < 32;
}

// Sets the bits m of the group of 64 marks at, writing only where one lacks. The bitmap is
// read as little-endian 64-bit words: bit k of one is word k of its 64 as the byte-wise
// bitmap numbers them.
[[gnu::always_inline]] inline void set_mark_bits(uint8_t* at, uint64_t m) {
    static_assert(std::endian::native == std::endian::little);
    uint64_t v;
    std::memcpy(&v, at, 8);
    if ((v & m) != m) {
        v |= m;
        std::memcpy(at, &v, 8);
    }
}

// Sets the executed-code bits of words [from, to) of a page's marks (128 bytes, 8-aligned),
// 64 words at a time.
[[gnu::always_inline]] inline void mark_words(uint8_t* marks, uint32_t from, uint32_t to) {
    if (((from ^ (to - 1)) & ~63u) == 0 && from < to) {
        // Within one group of 64, as a run between two links nearly always is.
        set_mark_bits(marks + ((from & ~63u) >> 3), (~0ull << (from & 63u)) & (~0ull >> (63u - ((to - 1) & 63u))));
        return;
    }
    while (from < to) {
        const uint32_t base = from & ~63u, lo = from - base;
        const uint32_t n = to - base < 64 ? to - base : 64;
        set_mark_bits(marks + (base >> 3), (~0ull >> (64 - n)) & (~0ull << lo));
        from = base + 64;
    }
}

// Base cycles of a run of arithmetic instructions, counted in a register: while the open
// batch has room they are what the inline charge would have added one by one; they reach
// the batch before anything that can look at the clock (an instruction that calls out, the
// cache fill, the end of the run).
struct CycleLocal {
    uint32_t pending = 0;
    uint32_t room = 0;

    [[gnu::always_inline]] void reload() {
        room = 0;
        if (g_psx_gcs_recip_q16 == 0x10000u && !g_psx_cyc_local_acc && g_psx_cyc_batch != 0 &&
            !g_event_step_conservative && !psx_in_device_service && g_psx_cyc_batch + 1 < g_psx_cyc_batch_limit)
            room = g_psx_cyc_batch_limit - 1 - g_psx_cyc_batch;
    }
    // The room stays the batch's: only the run's own flushes move the batch between reloads,
    // so what reload would read again after one is the room less what it added.
    [[gnu::always_inline]] void flush() {
        g_psx_cyc_batch += pending;
        room -= pending;
        pending = 0;
    }
    // One cycle not absorbed by a load credit; true when it went through the charge path.
    [[gnu::always_inline]] bool charge() {
        if (pending < room) {
            ++pending;
            return false;
        }
        flush();
        charge_uncredited_cycle();
        reload();
        return true;
    }
};

// The memory step of SB, SH or SW after its cycle step; 1 when it raised an exception. With
// plain, set when the store did nothing but write RAM (the bus's plain store: no device,
// interrupt or mode could have changed), which a run's calm links keep. With kTellPgxp,
// precise geometry hears of the store (the form without it has no call to make room for).
template <bool kTellPgxp>
inline int store_op(CPUState* ctx, uint32_t pc, const Decoded& d, bool* plain = nullptr) {
    const uint32_t addr = effective_address(ctx->gpr[d.rs], d.imm);
    uint32_t t = ctx->gpr[d.rt];
    bool hooked = false;
    if (g_psx_game_option_site_count && psx_game_option_store_site(pc)) {
        t = psx::machine_mods_seams.psx_game_option_store(addr, t);
        hooked = true;
    }
    g_debug_last_store_pc = pc;
    auto put = [&](void (*write)(uint32_t, uint32_t), void (*bus)(uint32_t, uint32_t), uint32_t width, uint32_t v) {
        if (plain && !hooked && write == bus && psx_write_plain(addr, v, width)) {
            *plain = true;
            return;
        }
        write(addr, v);
    };
    uint32_t stored = t;
    if (d.kind == Kind::Sb) {
        put(ctx->write_byte, psx_write_byte, 1, stored = t & 0xFFu);
    } else if (d.kind == Kind::Sh) {
        if (addr & 1) {
            interp_exception(ctx, kExcStoreAddress, addr, pc);
            return 1;
        }
        put(ctx->write_half, psx_write_half, 2, stored = t & 0xFFFFu);
    } else {
        if (addr & 3) {
            interp_exception(ctx, kExcStoreAddress, addr, pc);
            return 1;
        }
        put(ctx->write_word, psx_write_word, 4, t);
    }
    if (kTellPgxp) psx_pgxp_store(ctx, d.word, addr, stored);
    ctx->gpr[0] = 0;
    return 0;
}

// What precise geometry hears of an arithmetic, HI/LO, multiply/divide or load kind, with the
// full interpreter's operands: s and t are rs and rt before the instruction, and a load's
// register holds what it loaded (the step runs inside the load's issue).
void tell_pgxp(CPUState* ctx, const Decoded& d, uint32_t s, uint32_t t) {
    const uint32_t w = d.word, rd = (w >> 11) & 31;
    switch (d.kind) {
        case Kind::Sll:
        case Kind::Srl:
        case Kind::Sra: psx_pgxp_alu(ctx, w, ctx->gpr[rd], t, d.imm); break;
        case Kind::Sllv:
        case Kind::Srlv:
        case Kind::Srav: psx_pgxp_alu(ctx, w, ctx->gpr[rd], t, s & 31u); break;
        case Kind::Addu:
        case Kind::Subu:
        case Kind::And:
        case Kind::Or:
        case Kind::Xor:
        case Kind::Nor:
        case Kind::Slt:
        case Kind::Sltu:
        case Kind::Mfhi:
        case Kind::Mflo: psx_pgxp_alu(ctx, w, ctx->gpr[rd], s, t); break;
        case Kind::Mthi:
        case Kind::Mtlo: psx_pgxp_alu(ctx, w, s, s, t); break;
        case Kind::Mult:
        case Kind::Multu:
        case Kind::Div:
        case Kind::Divu: psx_pgxp_muldiv(ctx, w, ctx->hi, ctx->lo, s, t); break;
        case Kind::Addiu:
        case Kind::Slti:
        case Kind::Sltiu:
        case Kind::Andi:
        case Kind::Ori:
        case Kind::Xori:
        case Kind::Lui: psx_pgxp_alu(ctx, w, ctx->gpr[d.rt], s, 0); break;
        case Kind::Lb:
        case Kind::Lbu:
        case Kind::Lh:
        case Kind::Lhu:
        case Kind::Lw:
        case Kind::Lwl:
        case Kind::Lwr: psx_pgxp_load(ctx, w, effective_address(s, d.imm), ctx->gpr[d.rt]); break;
        default: break; // Nop (an arithmetic result into r0, which nothing tracks) and stores
    }
}

// The instruction's own work, after the context step (a straight-line kind).
int run_inner(CPUState* ctx, uint32_t pc, const Decoded& d, uint32_t* next) {
    mark_executed(pc);
    *next = pc + 4;
    icache_step(ctx, pc);
    if (!is_load(d.kind)) decoded_cyc_step(ctx, d);
    uint32_t* g = ctx->gpr;
    const uint32_t s = g[d.rs], t = g[d.rt], rt = d.rt;
    switch (d.kind) {
#define VDZ_CASE(kind) \
    case kind: set_reg(ctx, d.dst, arith_value(kind, s, t, d.imm)); break;
        VDZ_ARITH_KINDS(VDZ_CASE)
#undef VDZ_CASE
        case Kind::Mfhi:
            psx_muldiv_stall(ctx);
            set_reg(ctx, d.dst, ctx->hi);
            break;
        case Kind::Mflo:
            psx_muldiv_stall(ctx);
            set_reg(ctx, d.dst, ctx->lo);
            break;
        case Kind::Mthi: ctx->hi = s; break;
        case Kind::Mtlo: ctx->lo = s; break;
        case Kind::Mult: mult_signed(ctx, s, t); break;
        case Kind::Multu: mult_unsigned(ctx, s, t); break;
        case Kind::Div: div_signed(ctx, s, t); break;
        case Kind::Divu: div_unsigned(ctx, s, t); break;
        case Kind::Lb:
            set_reg(ctx, rt, load_lb(psx_cyc_load_byte(ctx, effective_address(s, d.imm), rt, d.mask)));
            break;
        case Kind::Lbu: set_reg(ctx, rt, psx_cyc_load_byte(ctx, effective_address(s, d.imm), rt, d.mask) & 0xFFu); break;
        case Kind::Lh:
        case Kind::Lhu: {
            const uint32_t addr = effective_address(s, d.imm);
            if (addr & 1) {
                interp_exception(ctx, kExcLoadAddress, addr, pc);
                return 1;
            }
            const uint32_t v = psx_cyc_load_half(ctx, addr, rt, d.mask) & 0xFFFFu;
            set_reg(ctx, rt, d.kind == Kind::Lh ? load_lh(v) : v);
            break;
        }
        case Kind::Lw: {
            const uint32_t addr = effective_address(s, d.imm);
            if (addr & 3) {
                interp_exception(ctx, kExcLoadAddress, addr, pc);
                return 1;
            }
            set_reg(ctx, rt, psx_cyc_load_word(ctx, addr, rt, d.mask));
            break;
        }
        case Kind::Lwl:
        case Kind::Lwr: {
            const uint32_t addr = effective_address(s, d.imm);
            const uint32_t old = psx::load_delay::merge_base(ctx, rt);
            const uint32_t mem = psx_cyc_load_word(ctx, addr & ~3u, rt, d.mask);
            set_reg(ctx, rt, d.kind == Kind::Lwl ? lwl_merge(mem, old, addr & 3) : lwr_merge(mem, old, addr & 3));
            break;
        }
        case Kind::Sb:
        case Kind::Sh:
        case Kind::Sw:
            if (g_pgxp_active ? store_op<true>(ctx, pc, d) : store_op<false>(ctx, pc, d)) return 1;
            break;
        case Kind::Swl:
        case Kind::Swr: {
            const uint32_t addr = effective_address(s, d.imm), aligned = addr & ~3u, n = addr & 3;
            g_debug_last_store_pc = pc;
            const uint32_t mem = ctx->read_word(aligned);
            const uint32_t merged = d.kind == Kind::Swl ? swl_merge(mem, t, n) : swr_merge(mem, t, n);
            ctx->write_word(aligned, merged);
            if (g_pgxp_active) psx_pgxp_store(ctx, d.word, addr, merged);
            break;
        }
        default: break;
    }
    g[0] = 0;
    if (g_pgxp_active) tell_pgxp(ctx, d, s, t); // stores told themselves
    return 0;
}

// The context step of a straight-line kind: the load pipeline around the instruction.
int run_straight(CPUState* ctx, uint32_t pc, const Decoded& d, uint32_t* next) {
    ++s_pd.stats.fast;
    load_delay::advance(ctx);
    if (is_load(d.kind) && d.rt != 0) return load_delay::issue(ctx, d.rt, [&] { return run_inner(ctx, pc, d, next); });
    load_delay::overwrite(ctx, d.dst);
    return run_inner(ctx, pc, d, next);
}

// The delay slot of a branch at pc: decoded when it is a straight-line kind, else the
// full interpreter's slot step. 1 when the slot faulted (the branch must not set pc).
int run_slot_decoded(CPUState* ctx, uint32_t slot_pc, const Decoded& d);
int run_slot(CPUState* ctx, uint32_t pc, uint32_t target, bool taken) {
    const uint32_t slot_pc = pc + 4;
    const uint32_t word = fetch_executed_word(slot_pc);
    const Decoded* d = decoded(slot_pc, word);
    if (!runs_decoded(d) || is_transfer(d->kind) || watched(slot_pc)) {
        ++s_pd.stats.fallback;
        return exec_delay_slot(ctx, slot_pc, target, taken);
    }
    return run_slot_decoded(ctx, slot_pc, *d);
}

// The delay-slot marker while a slot's step runs in place: the slot's own, then the outer
// one back. No destructor: an exception that escapes by longjmp leaves the marker as the
// full interpreter's slot step leaves it.
class SlotMarker {
  public:
    explicit SlotMarker(uint32_t slot_pc) : outer_(g_slot) {
        g_slot.in_delay_slot = true;
        g_slot.delay_slot_pc = slot_pc;
        g_slot.slot_exception = false;
    }
    // Puts the outer marker back; whether the slot raised an exception.
    bool leave() {
        const bool faulted = g_slot.slot_exception;
        g_slot.in_delay_slot = outer_.in_delay_slot;
        g_slot.delay_slot_pc = outer_.delay_slot_pc;
        g_slot.slot_exception = false;
        return faulted;
    }

  private:
    const DelaySlotMarker outer_;
};

// A delay slot whose decoded form may run (a straight-line kind, no hook, not watched).
int run_slot_decoded(CPUState* ctx, uint32_t slot_pc, const Decoded& d) {
    const uint64_t taken_before = g_slice_irq_taken;
    SlotMarker marker(slot_pc);
    uint32_t next = slot_pc + 4;
    run_straight(ctx, slot_pc, d, &next);
    const bool faulted = marker.leave();
    ++g_dirty_ram_insns_run;
    return (faulted || g_slice_irq_taken != taken_before) ? 1 : 0;
}

// Where a decoded branch or jump at pc goes, with the registers as they are when it runs:
// its target and whether it is taken. False for a JR to a misaligned address (the target),
// which raises an address error instead.
[[gnu::always_inline]] inline bool resolve_transfer(const CPUState* ctx, uint32_t pc, const Decoded& d,
                                                    uint32_t& target, bool& taken) {
    const uint32_t s = ctx->gpr[d.rs];
    target = branch_target(pc, d.imm);
    taken = true;
    switch (d.kind) {
        case Kind::Beq: taken = branch_beq(s, ctx->gpr[d.rt]); break;
        case Kind::Bne: taken = branch_bne(s, ctx->gpr[d.rt]); break;
        case Kind::Blez: taken = branch_blez(s); break;
        case Kind::Bgtz: taken = branch_bgtz(s); break;
        case Kind::Bltz: taken = branch_bltz(s); break;
        case Kind::Bgez: taken = branch_bgez(s); break;
        case Kind::J: target = jump_target(pc, d.imm); break;
        case Kind::Jr:
            target = s;
            if (s & 3) return false;
            break;
        default: break;
    }
    return true;
}

// The REGIMM and SPECIAL forms end through the interpreter's common tail, which clears r0.
inline void end_as_interpreter_does(CPUState* ctx, Kind k) {
    if (k == Kind::Bltz || k == Kind::Bgez || k == Kind::Jr) ctx->gpr[0] = 0;
}

// A branch or jump: its own step, its delay slot, then the continuation in ctx->pc.
int run_transfer(CPUState* ctx, uint32_t pc, const Decoded& d, uint32_t* next) {
    ++s_pd.stats.fast;
    load_delay::advance(ctx); // writes no register: nothing in flight is dropped
    mark_executed(pc);
    *next = pc + 4;
    icache_step(ctx, pc);
    decoded_cyc_step(ctx, d);
    uint32_t target;
    bool taken;
    if (!resolve_transfer(ctx, pc, d, target, taken)) {
        interp_exception(ctx, kExcLoadAddress, target, pc);
        ctx->gpr[0] = 0;
        return 1;
    }
    const int took = run_slot(ctx, pc, target, taken);
    if (!took) ctx->pc = taken ? target : pc + 8;
    end_as_interpreter_does(ctx, d.kind);
    return 1;
}

// The guest word at p in RAM (host order is the guest's).
[[gnu::always_inline]] inline uint32_t word_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline bool is_plain_store(Kind k) { return k == Kind::Sb || k == Kind::Sh || k == Kind::Sw; }

// A burst of arithmetic (see StraightRunner::burst) threaded through its kinds: each kind's
// step ends in the next entry's tests and a jump of its own, so the burst has no one shared
// dispatch to come back to and each jump is predicted from its own kind. Up to n entries
// from e, the first at RAM ram (its cache tag at tags, its address at) and already found
// to pass the tests (the caller's, so that a burst of none costs no call); how many ran.
// A kind that is not arithmetic ends the burst through the table, so the bar is a test of
// its own only while the backdrop hook bars some arithmetic too (kBackdrop).
template <bool kCache, bool kBackdrop>
[[gnu::noinline, gnu::hot]] uint32_t threaded_burst(CPUState* ctx, const Decoded* e, uint32_t n, const uint8_t* ram,
                                                    const uint32_t* tags, uint32_t at) {
    static_assert((uint8_t)Kind::Sll == 1 && (uint8_t)Kind::Nop == 24 && (uint8_t)Kind::Jr < 64);
    static const void* const kStep[64] = {
        &&done, &&sll,  &&srl,  &&sra,  &&sllv,  &&srlv, &&srav,  &&addu, &&subu, &&and_, &&or_,  &&xor_, &&nor,
        &&slt,  &&sltu, &&mthi, &&mtlo, &&addiu, &&slti, &&sltiu, &&andi, &&ori,  &&xori, &&lui,  &&next, &&done,
        &&done, &&done, &&done, &&done, &&done,  &&done, &&done,  &&done, &&done, &&done, &&done, &&done, &&done,
        &&done, &&done, &&done, &&done, &&done,  &&done, &&done,  &&done, &&done, &&done, &&done, &&done, &&done,
        &&done, &&done, &&done, &&done, &&done,  &&done, &&done,  &&done, &&done, &&done, &&done, &&done};
    uint32_t* const g = ctx->gpr;
    const Decoded* const first = e;
    const Decoded* const end = e + n;
#define VDZ_BURST_GO                                                                             \
    do {                                                                                         \
        if (e == end || e->word != word_at(ram) || (kBackdrop && (e->burst & kBurstBackdrop)) || \
            (kCache && *tags != at))                                                             \
            goto done;                                                                           \
        goto* kStep[(uint8_t)e->kind];                                                           \
    } while (0)
#define VDZ_BURST_STEP(label, work) \
    label:                          \
    work;                           \
    ++e;                            \
    ram += 4;                       \
    if (kCache) ++tags, at += 4;    \
    VDZ_BURST_GO
    goto* kStep[(uint8_t)e->kind];
#define VDZ_ARITH_STEP(label, kind) VDZ_BURST_STEP(label, g[e->dst] = arith_value(kind, g[e->rs], g[e->rt], e->imm))
    VDZ_ARITH_STEP(sll, Kind::Sll);
    VDZ_ARITH_STEP(srl, Kind::Srl);
    VDZ_ARITH_STEP(sra, Kind::Sra);
    VDZ_ARITH_STEP(sllv, Kind::Sllv);
    VDZ_ARITH_STEP(srlv, Kind::Srlv);
    VDZ_ARITH_STEP(srav, Kind::Srav);
    VDZ_ARITH_STEP(addu, Kind::Addu);
    VDZ_ARITH_STEP(subu, Kind::Subu);
    VDZ_ARITH_STEP(and_, Kind::And);
    VDZ_ARITH_STEP(or_, Kind::Or);
    VDZ_ARITH_STEP(xor_, Kind::Xor);
    VDZ_ARITH_STEP(nor, Kind::Nor);
    VDZ_ARITH_STEP(slt, Kind::Slt);
    VDZ_ARITH_STEP(sltu, Kind::Sltu);
    VDZ_BURST_STEP(mthi, ctx->hi = g[e->rs]);
    VDZ_BURST_STEP(mtlo, ctx->lo = g[e->rs]);
    VDZ_ARITH_STEP(addiu, Kind::Addiu);
    VDZ_ARITH_STEP(slti, Kind::Slti);
    VDZ_ARITH_STEP(sltiu, Kind::Sltiu);
    VDZ_ARITH_STEP(andi, Kind::Andi);
    VDZ_ARITH_STEP(ori, Kind::Ori);
    VDZ_ARITH_STEP(xori, Kind::Xori);
    VDZ_ARITH_STEP(lui, Kind::Lui);
    VDZ_BURST_STEP(next, (void)0);
#undef VDZ_ARITH_STEP
#undef VDZ_BURST_STEP
#undef VDZ_BURST_GO
done:
    return (uint32_t)(e - first);
}

// Kernel-area code and the instructions the dispatch decides something after are its own.
[[gnu::always_inline]] inline bool runs_here(uint32_t at) {
    const uint32_t p = at & 0x1FFFFFFCu;
    return at < 0xC0000000u && !(at & 3) && p < g_psx_ram_size && p >= 0x10000u;
}

/* The straight-line run of predecode_run_straight, step by step. What the steps share lives
 * here: the page the run is on and where it stops on it, the modes and clock state kept in
 * locals (read again after anything that could change them: a call out of the run, a linked
 * branch), and the marks and counts of inline instructions not written yet. Every step is
 * inlined into run(), so that this state stays in registers as one function's locals would.
 * kPgxp: precise geometry is on, and hears of every instruction the run takes, quiet steps
 * included (its hooks touch nothing the run keeps); the run without it has no test for it. A
 * run ends where it finds the switch changed. */
template <bool kPgxp>
class StraightRunner {
  public:
    // How a stretch of the run on one page ended.
    enum class End {
        NotRun,  // a branch whose delay slot the decoded form leaves to the dispatch
        Over,    // the run ends here, nothing left pending
        Left,    // the last instruction raised an exception or branched: ctx->pc goes on
        Stopped, // a linked branch ended the dispatch's run
        Linked,  // a linked branch: the run goes on at its continuation
    };

    [[gnu::always_inline]] StraightRunner(CPUState* ctx, uint32_t pc, uint32_t return_pc, uint32_t budget,
                                          const RunLink* link)
        : ctx_(ctx), return_pc_(return_pc), budget_(budget), link_(link), pc_(pc) {
        watch_ = psx::switches::kSdWatchPc.get();
        enter_page(pc);
        idx_ = (pc >> 2) & (kPageWords - 1);
        place_bounds();
        reload_modes();
        mark_from_ = idx_;
        ram_loads_ = psx_load_delay_enabled() && psx::switches::kPollProof.get() <= 0;
    }

    [[gnu::always_inline]] StraightRun run() {
        for (;;) {
            switch (run_stretch()) {
                case End::Linked: continue;
                case End::Left: return {ran_, true};
                case End::Stopped: return {ran_, true, true};
                case End::NotRun:
                case End::Over: return {ran_, false};
            }
        }
    }

    // The first instruction not run.
    uint32_t pc() const { return pc_; }

  private:
    // From idx_ until the budget, the page's bounds, an instruction the decoded form does not
    // run here or a branch.
    [[gnu::always_inline]] End run_stretch() {
        Decoded* e = &page_->e[idx_];
        for (; ran_ < budget_ && idx_ < end_; ++idx_, ++e, pc_ += 4) {
            if (quiet_may_run()) {
                End how;
                if (run_quiet(e, how)) return how;
                if (ran_ >= budget_ || idx_ >= end_) break;
            }
            const uint32_t word = word_at(ram_ + idx_ * 4);
            refreshed(page_, idx_, word);
            if (!runs_inline(*e, word)) break;
            const Kind kind = e->kind;
            if (is_transfer(kind)) {
                const End how = run_branch(*e);
                if (how == End::NotRun) break;
                return how;
            }
            if (idx_ >= straight_end_) break;
            if (is_load(kind) && run_ram_load(*e)) {
                ++done_;
                ++ran_;
                continue;
            }
            if (!is_arith(kind)) {
                bool plain = false;
                if (call_out(*e, plain)) return End::Left;
                if (plain) continue; // a store that only wrote RAM: modes, credits and clock stand
                if (!reload_modes()) {
                    pc_ += 4;
                    break;
                }
                continue;
            }
            const bool out = arith_step(pc_, *e, idx_ + 1);
            ++done_;
            ++ran_;
            if (out && !modes_hold()) {
                sync(idx_ + 1);
                pc_ += 4;
                break;
            }
        }
        sync(idx_);
        cycles_.flush();
        return End::Over;
    }

    // The page at, its decoded words and its executed-code marks.
    [[gnu::always_inline]] void enter_page(uint32_t at) {
        const uint32_t phys = at & 0x1FFFF000u, page_index = phys >> 12;
        page_ = s_pd.pages[page_index].get();
        if (!page_) page_ = make_page(page_index);
        ram_ = g_psx_ram + phys;
        word_marks_ = g_dirty_ram_exec_pc_bitmap + (phys >> 5);
        page_mark_ = &g_dirty_ram_exec_page_bitmap[page_index >> 3];
        page_bit_ = (uint8_t)(1u << (page_index & 7));
        const auto index_on_page = [&](uint32_t pc) {
            return ((pc >> 12) == (at >> 12) && !(pc & 3)) ? (pc >> 2) & (kPageWords - 1) : kPageWords;
        };
        return_at_ = index_on_page(return_pc_ - 4);
        watch_at_ = index_on_page(watch_);
        bounds_move_ = return_at_ < kPageWords || watch_at_ < kPageWords;
    }

    // Where the run stops on this page from idx_ on: straight-line instructions before the
    // last word (its successor is on another page) and before return_pc; nothing at the
    // watched PC.
    [[gnu::always_inline]] void place_bounds() {
        straight_end_ = return_at_ >= idx_ && return_at_ < kPageWords - 1 ? return_at_ : kPageWords - 1;
        end_ = watch_at_ >= idx_ ? watch_at_ : kPageWords;
    }

    // The modes and clock state read again; false (nothing read) when the modes are no
    // longer plain.
    [[gnu::always_inline]] bool reload_modes() {
        const int32_t m = run_modes();
        if (m < 0 || ((m & 0x400) != 0) != kPgxp) return false;
        hooks_ = (uint8_t)m;
        burst_bar_ = (hooks_ & kBackdropValue) ? kBurstBackdrop | kBurstNotArith : kBurstNotArith;
        ws_alu_ = (m & 0x100) != 0;
        icache_ = (m & 0x200) != 0;
        cycles_.reload();
        resettle();
        return true;
    }

    // After a cycle through the charge path (served: where devices were serviced to before
    // it): when the charge served no device only the clock moved, and the run's credits and
    // calm stand (a frozen clock's check is a service of its own); else the credits are read
    // again and the run is no longer calm.
    [[gnu::always_inline]] void settle_after_charge(uint64_t served) {
        if (psx_devices_serviced_to() != served || g_psx_guest_time_frozen) resettle();
    }

    // The credit mask and settled state read again from the context, after anything outside
    // the run's own steps could have changed the credits.
    [[gnu::always_inline]] void resettle() {
        calm_ = false;
        credit_mask_ = credit_mask(ctx_);
        settled_ = credits_settled(ctx_, credit_mask_);
    }

    // Writes the marks of words [mark_from_, upto) and the counts of the instructions run
    // inline, before anything that can look at them.
    [[gnu::always_inline]] void sync(uint32_t upto) {
        if (upto > mark_from_) {
            mark_words(word_marks_, mark_from_, upto);
            if (!(*page_mark_ & page_bit_)) *page_mark_ |= page_bit_;
            mark_from_ = upto;
        }
        g_dirty_ram_insns_run += done_;
        s_pd.stats.fast += done_;
        done_ = 0;
    }

    // Whether the run takes this instruction itself: a kind it covers, no site hook on it.
    [[gnu::always_inline]] bool runs_inline(const Decoded& d, uint32_t word) const {
        return d.kind != Kind::Generic && !(d.sites & hooks_) && !(ws_alu_ && ws_word_has_site_hooks(word));
    }

    // The fetch and cycle step of an instruction that runs inline (marked up to marked_to):
    // the cache fill on a miss, then its cycle and the load-credit step, which changes
    // nothing while the credits are settled. True when it called out of the run.
    [[gnu::always_inline]] bool fetch_and_cycle(uint32_t at, const Decoded& d, uint32_t marked_to) {
        bool out = false;
        if (icache_ && g_psx_icache_tv[(at >> 2) & 0x3FF] != at) {
            sync(marked_to);
            cycles_.flush();
            psx_icache_fetch_miss(ctx_, at);
            cycles_.reload();
            resettle();
            out = true;
        }
        return cycle_step(d, marked_to) || out;
    }

    // The cycle and load-credit step of fetch_and_cycle, after the fetch. True when it
    // charged through the charge path (never while the local count has room).
    [[gnu::always_inline]] bool cycle_step(const Decoded& d, uint32_t marked_to) {
        bool out = false;
        if (settled_) {
            if (cycles_.pending < cycles_.room) {
                ++cycles_.pending;
                return out;
            }
            sync(marked_to);
            const uint64_t served = psx_devices_serviced_to();
            cycles_.charge();
            settle_after_charge(served);
            return true;
        }
        // The load-credit step, with the mask of registers holding a credit kept alongside,
        // so that whether the credits settled needs no read back of the bytes just written.
        const uint32_t sel = ctx_->ld_credit_sel;
        uint8_t& credit = ctx_->ld_credit[sel];
        bool charged = false;
        uint64_t served = 0;
        if (credit) {
            if (--credit == 0 && sel < 32) credit_mask_ &= ~(1u << sel);
        } else if (cycles_.pending < cycles_.room) {
            ++cycles_.pending;
        } else {
            sync(marked_to);
            served = psx_devices_serviced_to();
            cycles_.charge();
            out = charged = true;
        }
        ctx_->ld_credit[d.clear[0]] &= d.keep[0];
        ctx_->ld_credit[d.clear[1]] &= d.keep[1];
        ctx_->ld_credit[d.clear[2]] &= d.keep[2];
        const uint32_t t = ctx_->ld_timing_target;
        commit_load_credit(ctx_, 32);
        credit_mask_ &= ~(d.mask & ~1u);
        if (t < 32) {
            if ((uint8_t)ctx_->ld_timing_credit)
                credit_mask_ |= 1u << t;
            else
                credit_mask_ &= ~(1u << t);
        }
        settled_ = credit_mask_ == 0 && t == PSX_LD_CREDIT_SCRATCH && ctx_->ld_credit_sel < 32;
        if (charged) settle_after_charge(served);
        return out;
    }

    // An arithmetic instruction's steps, as run_straight and run_inner take them (its mark is
    // the caller's, its count too). True when it called out of the run.
    [[gnu::always_inline]] bool arith_step(uint32_t at, const Decoded& d, uint32_t marked_to) {
        load_delay::advance(ctx_);
        load_delay::overwrite(ctx_, d.dst);
        const bool out = fetch_and_cycle(at, d, marked_to);
        arith_told(d);
        ctx_->gpr[0] = 0;
        return out;
    }

    // An arithmetic kind's work on the registers, and what precise geometry hears of it.
    [[gnu::always_inline]] void arith_told(const Decoded& d) {
        const uint32_t s = ctx_->gpr[d.rs], t = ctx_->gpr[d.rt];
        arith_op(ctx_, d);
        if (kPgxp) tell_pgxp(ctx_, d, s, t);
    }

    // Nothing in flight and the credits settled: the quiet part of the run may go on.
    [[gnu::always_inline]] bool quiet_may_run() const { return settled_ && !ws_alu_ && ctx_->load_delay_reg == 0; }

    // Whether the modes the run holds are still the modes: plain, precise geometry as it was.
    [[gnu::always_inline]] bool modes_hold() const { return plain_modes() && (g_pgxp_active != 0) == kPgxp; }

    // The quiet part of a stretch, from e (at idx_): arithmetic in bursts, each instruction's
    // whole step its cycle into the local count and its register write, and branches whose
    // slot is such arithmetic, linked in place to the run's own page. With nothing in flight and
    // the credits settled, these leave both so and call nothing but the link. The first
    // instruction that needs more (a word decoded again, a cache miss, a full local count, any
    // other kind, the end of the straight-line part) is left at e for the step by step path:
    // false. True when a branch ended the stretch, with its end in how.
    [[gnu::always_inline]] bool run_quiet(Decoded*& e, End& how) {
        for (;;) {
            const uint32_t arith_end = end_ < straight_end_ ? end_ : straight_end_;
            uint32_t n = idx_ < arith_end ? arith_end - idx_ : 0;
            if (n > budget_ - ran_) n = budget_ - ran_;
            if (n > cycles_.room - cycles_.pending) n = cycles_.room - cycles_.pending;
            const uint32_t k = icache_ ? burst<true>(e, n) : burst<false>(e, n);
            e += k;
            pc_ += 4 * k;
            idx_ += k;
            ran_ += k;
            done_ += k;
            cycles_.pending += k;
            if (ran_ >= budget_ || idx_ >= end_) return false;
            // A branch with its slot: both fetched as decoded, no hook, room for both cycles.
            const Decoded& d = *e;
            if (!is_transfer(d.kind) || (d.sites & hooks_) || idx_ + 1 >= end_) return false; // end_: page, watch
            const Decoded& slot = e[1];
            if (d.word != word_at(ram_ + idx_ * 4) || slot.word != word_at(ram_ + idx_ * 4 + 4) ||
                cycles_.pending + 1 >= cycles_.room ||
                (icache_ && (g_psx_icache_tv[idx_] != pc_ || g_psx_icache_tv[idx_ + 1] != pc_ + 4)))
                return false;
            const bool arith_slot = !(slot.burst & burst_bar_);
            uint32_t addr = 0;
            if (!arith_slot && !store_may_run_quiet(slot, addr)) return false;
            uint32_t target;
            bool taken;
            if (!resolve_transfer(ctx_, pc_, d, target, taken)) return false; // a misaligned JR: the step raises it
            cycles_.pending += 2;
            const uint32_t to = taken ? target : pc_ + 8;
            if (!arith_slot) {
                // As run_branch and run_store_slot take it, in their order.
                sync(idx_ + 2);
                cycles_.flush();
                s_pd.stats.fast += 2;
                const bool took = store_in_slot(pc_ + 4, slot, addr);
                g_dirty_ram_insns_run += 2; // the slot, then its branch
                ++ran_;
                if (took) {
                    how = End::Left;
                    return true;
                }
                ctx_->pc = to;
            } else {
                arith_told(slot);
                ctx_->pc = to;
                done_ += 2; // the branch and its slot, one instruction of the dispatch's
                ++ran_;
                sync(idx_ + 2);
                cycles_.flush();
            }
            if (!link_ || ran_ >= budget_) {
                how = End::Left;
                return true;
            }
            if ((to >> 12) != (pc_ >> 12)) {
                how = runs_here(to) ? follow_link(to) : End::Left;
                return true;
            }
            how = link_on_page(to);
            if (how != End::Linked || !quiet_may_run()) return true;
            e = &page_->e[idx_]; // went on at to, on this page
        }
    }

    // A slot's SB, SH or SW that the quiet part may take: no hook on it, no option sites, an
    // aligned address (at: with the registers as they are, nothing being in flight) and the
    // bus's own store in the context.
    [[gnu::always_inline]] bool store_may_run_quiet(const Decoded& d, uint32_t& at) const {
        if (!is_plain_store(d.kind) || (d.sites & hooks_) || g_psx_game_option_site_count) return false;
        at = effective_address(ctx_->gpr[d.rs], d.imm);
        switch (d.kind) {
            case Kind::Sb: return ctx_->write_byte == psx_write_byte;
            case Kind::Sh: return !(at & 1) && ctx_->write_half == psx_write_half;
            default: return !(at & 3) && ctx_->write_word == psx_write_word;
        }
    }

    // store_op's store to at in a delay slot, as run_store_slot makes it: the bus's plain
    // store, else the full one under the slot's marker. True when it ended the branch (an
    // exception, an interrupt taken).
    [[gnu::always_inline]] bool store_in_slot(uint32_t slot_pc, const Decoded& d, uint32_t at) {
        g_debug_last_store_pc = slot_pc;
        const uint32_t t = ctx_->gpr[d.rt];
        const uint32_t width = d.kind == Kind::Sb ? 1 : d.kind == Kind::Sh ? 2 : 4;
        const uint32_t v = width == 4 ? t : t & ((1u << (8 * width)) - 1);
        if (width == 1 ? psx::bus::plain_store<1>(g_psx_ram, at, v)
            : width == 2 ? psx::bus::plain_store<2>(g_psx_ram, at, v)
                         : psx::bus::plain_store<4>(g_psx_ram, at, v)) {
            if (kPgxp) psx_pgxp_store(ctx_, d.word, at, v);
            return false;
        }
        const uint64_t irq_taken_before = g_slice_irq_taken;
        SlotMarker marker(slot_pc);
        if (width == 1)
            ctx_->write_byte(at, v);
        else if (width == 2)
            ctx_->write_half(at, v);
        else
            ctx_->write_word(at, v);
        if (kPgxp) psx_pgxp_store(ctx_, d.word, at, v);
        ctx_->gpr[0] = 0;
        calm_ = false;
        const bool faulted = marker.leave();
        return faulted || g_slice_irq_taken != irq_taken_before;
    }

    // Up to n entries from e (at idx_) run while each is the word in RAM, has no bar and, with
    // the cache on, is fetched by a hit; how many ran.
    template <bool kCache>
    [[gnu::always_inline]] uint32_t burst(const Decoded* e, uint32_t n) {
        // A page is as long as the cache, so the word's cache tag sits at its index on the page.
        static_assert(PSX_ICACHE_WORDS == kPageWords);
        const uint8_t* const ram = ram_ + idx_ * 4;
        const uint32_t* const tags = g_psx_icache_tv + idx_;
        const uint8_t bar = burst_bar_;
        if constexpr (!kPgxp) {
            if (n == 0 || e->word != word_at(ram) || (e->burst & bar) || (kCache && tags[0] != pc_)) return 0;
            return (bar & kBurstBackdrop) ? threaded_burst<kCache, true>(ctx_, e, n, ram, tags, pc_)
                                          : threaded_burst<kCache, false>(ctx_, e, n, ram, tags, pc_);
        }
        // Precise geometry hears of every step, which the threaded burst has no call for.
        uint32_t at = pc_, k = 0;
        for (; k < n; ++k, ++e, at += 4) {
            if (e->word != word_at(ram + k * 4) || (e->burst & bar) || (kCache && tags[k] != at)) break;
            arith_told(*e);
        }
        return k;
    }

    // A load from RAM that nothing watches, with its cycles in the local count: the steps
    // of the interpreter's direct RAM load (its base cycle, the registers it reads losing
    // their credit, the previous load's credit committed, 5 cycles plus 2 when no load was
    // outstanding) taken in place, so that it calls nothing. False, with nothing done, for
    // any other load (I/O, scratchpad, a fault, a DMA read wait, a cache miss, a full batch),
    // which call_out takes.
    [[gnu::always_inline]] bool run_ram_load(const Decoded& d) {
        if (!ram_loads_ || d.kind == Kind::Lwl || d.kind == Kind::Lwr) return false;
        // The base as the instruction will read it: after a load two instructions back lands.
        const bool lands = d.rs != 0 && ctx_->load_delay_reg == d.rs && ctx_->load_delay_stage == 1;
        const uint32_t addr = effective_address(lands ? ctx_->load_delay_value : ctx_->gpr[d.rs], d.imm);
        const bool word = d.kind == Kind::Lw, half = d.kind == Kind::Lh || d.kind == Kind::Lhu;
        const uint32_t misaligned = word ? (addr & 3) : half ? (addr & 1) : 0;
        // The byte load's own model adds the cycles DMA steals, and takes the bus inside DMA.
        const bool byte_extra = !word && !half && (dma_cpu_read_penalty || g_dma_exec_depth);
        if (addr >= 0xC0000000u || (addr & 0x1F800000u) || misaligned || byte_extra || g_dma_cpu_read_wait ||
            g_ls_mode || g_ds_recording || g_ram_read_watch_active || cycles_.pending + 8 > cycles_.room ||
            (icache_ && g_psx_icache_tv[(pc_ >> 2) & 0x3FF] != pc_))
            return false;
        const uint8_t* const at = g_psx_ram + (addr & 0x1FFFFFFFu & g_psx_ram_mask);
        uint32_t v;
        if (word) {
            std::memcpy(&v, at, 4); // aligned, host order is the guest's
        } else if (half) {
            uint16_t h;
            std::memcpy(&h, at, 2);
            v = d.kind == Kind::Lh ? load_lh(h) : h;
        } else {
            v = d.kind == Kind::Lb ? load_lb(*at) : *at;
        }
        load_delay::advance(ctx_);
        CPUState* const c = ctx_;
        uint8_t& credit = c->ld_credit[c->ld_credit_sel];
        if (credit)
            --credit;
        else
            ++cycles_.pending;
        c->ld_credit[d.clear[0]] &= d.keep[0];
        c->ld_credit[d.clear[1]] &= d.keep[1];
        c->ld_credit[d.clear[2]] &= d.keep[2];
        cycles_.pending += psx::ram_load_credit_steps(c, d.rt);
        if (d.rt != 0) {
            load_delay::issue(c, d.rt, [&] {
                c->gpr[d.rt] = v;
                return 0;
            });
        }
        c->gpr[0] = 0;
        if (kPgxp) psx_pgxp_load(c, d.word, addr, d.rt ? v : 0);
        settled_ = false; // this load's credit is not committed yet
        credit_mask_ = credit_mask(c);
        return true;
    }

    // HI/LO, a load or a store: these call out of the run, so the marks, counts and clock go
    // first and the modes are read again after (plain: a store that only wrote RAM, after
    // which they stand). True when it raised an exception.
    [[gnu::always_inline]] bool call_out(const Decoded& d, bool& plain) {
        sync(idx_);
        cycles_.flush();
        int left;
        if (is_plain_store(d.kind)) {
            // A store writes no register: its steps are the pipeline's, its cycle, its write.
            load_delay::advance(ctx_);
            fetch_and_cycle(pc_, d, idx_ + 1);
            sync(idx_ + 1);
            cycles_.flush();
            ++s_pd.stats.fast;
            left = store_op<kPgxp>(ctx_, pc_, d, &plain);
        } else {
            uint32_t after = pc_ + 4;
            left = run_straight(ctx_, pc_, d, &after);
            mark_from_ = idx_ + 1; // marked by its own step
        }
        ++g_dirty_ram_insns_run;
        ++ran_;
        return left != 0;
    }

    // A branch or jump with its delay slot, when the slot is a kind the decoded form runs (a
    // slot the full interpreter would refuse is left to the dispatch); then the link.
    [[gnu::always_inline]] End run_branch(const Decoded& d) {
        const uint32_t slot_pc = pc_ + 4;
        const Decoded* slot;
        uint32_t slot_word;
        if (idx_ + 1 < kPageWords) {
            // The slot on the run's page: its entry is the next one, no address look-up.
            slot_word = word_at(ram_ + idx_ * 4 + 4);
            const Decoded* e = refreshed(page_, idx_ + 1, slot_word);
            if (quiet_branch_may_run(slot_pc, *e)) return run_quiet_branch(d, *e);
            slot = e;
        } else {
            slot_word = fetch_executed_word(slot_pc);
            slot = decoded(slot_pc, slot_word);
        }
        if (!slot || slot->kind == Kind::Generic || is_transfer(slot->kind)) return End::NotRun;
        // The branch's own step (it writes no register: nothing in flight is dropped).
        load_delay::advance(ctx_);
        fetch_and_cycle(pc_, d, idx_ + 1);
        uint32_t target;
        bool taken;
        if (!resolve_transfer(ctx_, pc_, d, target, taken)) return raise_jump_address_error(target);
        ++s_pd.stats.fast;
        const int took = run_delay_slot(slot_pc, *slot, slot_word, target, taken);
        if (!took) ctx_->pc = taken ? target : pc_ + 8;
        end_as_interpreter_does(ctx_, d.kind);
        ++g_dirty_ram_insns_run;
        ++ran_;
        const uint32_t to = ctx_->pc;
        // A continuation on the run's page runs here as the page did (branch targets are aligned).
        if (!took && link_ && ran_ < budget_) {
            if ((to >> 12) == (pc_ >> 12)) return link_on_page(to); // the slot's step wrote marks and clock
            if (runs_here(to)) return follow_link(to);
        }
        return End::Left;
    }

    // A branch whose slot on the run's page is arithmetic with no hook, both fetches hits and
    // room in the local count for both cycles: then neither calls out of the run, and nothing
    // can see the slot's steps are a slot's.
    [[gnu::always_inline]] bool quiet_branch_may_run(uint32_t slot_pc, const Decoded& slot) const {
        return is_arith(slot.kind) && !(slot.sites & hooks_) && !ws_alu_ && slot_pc != watch_ &&
               cycles_.pending + 1 < cycles_.room &&
               (!icache_ || (g_psx_icache_tv[idx_] == pc_ && g_psx_icache_tv[idx_ + 1] == slot_pc));
    }

    // The branch and its slot as run_branch and run_arith_slot take them, with nothing to
    // flush or mark between them; then the link.
    [[gnu::always_inline]] End run_quiet_branch(const Decoded& d, const Decoded& slot) {
        static_assert(PSX_ICACHE_WORDS == kPageWords); // the word's cache tag at its page index
        load_delay::advance(ctx_); // the branch writes no register: nothing in flight is dropped
        cycle_step(d, idx_ + 1);
        uint32_t target;
        bool taken;
        if (!resolve_transfer(ctx_, pc_, d, target, taken)) return raise_jump_address_error(target);
        load_delay::advance(ctx_);
        load_delay::overwrite(ctx_, slot.dst);
        cycle_step(slot, idx_ + 2);
        arith_told(slot);
        ctx_->gpr[0] = 0;
        const uint32_t to = taken ? target : pc_ + 8;
        ctx_->pc = to;
        done_ += 2; // the branch and its slot, one instruction of the dispatch's
        ++ran_;
        sync(idx_ + 2);
        cycles_.flush();
        if (link_ && ran_ < budget_) {
            if ((to >> 12) == (pc_ >> 12)) return link_on_page(to);
            if (runs_here(to)) return follow_link(to);
        }
        return End::Left;
    }

    // A link to the run's own page, its marks, counts and clock written: asked of the
    // dispatch's calm link first, when calm.
    [[gnu::always_inline]] End link_on_page(uint32_t to) {
        if (calm_) {
            if (link_->held && psx::take_held_link(*link_->held, link_->owner, to)) {
                ++s_pd.stats.linked;
                go_on_at(to);
                return End::Linked;
            }
            switch (link_->on_page(link_->owner, ctx_, to)) {
                case RunLink::OnPage::Went:
                    ++s_pd.stats.linked;
                    go_on_at(to); // the modes, credits and clock held stand
                    return End::Linked;
                case RunLink::OnPage::Native: return End::Stopped;
                case RunLink::OnPage::Declined: break;
            }
        }
        return follow_link(to);
    }

    // A JR to a misaligned address, counted as run.
    [[gnu::always_inline]] End raise_jump_address_error(uint32_t target) {
        ++s_pd.stats.fast;
        sync(idx_ + 1);
        cycles_.flush();
        interp_exception(ctx_, kExcLoadAddress, target, pc_);
        ctx_->gpr[0] = 0;
        ++g_dirty_ram_insns_run;
        ++ran_;
        return End::Left;
    }

    // The delay slot of the branch at pc_. 1 when it ended the branch (an exception, an
    // interrupt taken): the branch must not set ctx->pc.
    [[gnu::always_inline]] int run_delay_slot(uint32_t slot_pc, const Decoded& slot, uint32_t slot_word,
                                              uint32_t target, bool taken) {
        const bool slot_inline =
            !(slot.sites & hooks_) && !(ws_alu_ && ws_word_has_site_hooks(slot_word)) && slot_pc != watch_;
        const bool on_page = idx_ + 1 < kPageWords;
        if (is_arith(slot.kind) && slot_inline && on_page && settled_ && ctx_->load_delay_reg == 0 &&
            cycles_.pending < cycles_.room && (!icache_ || g_psx_icache_tv[(slot_pc >> 2) & 0x3FF] == slot_pc))
            return run_quiet_arith_slot(slot);
        if (is_arith(slot.kind) && slot_inline) return run_arith_slot(slot_pc, slot);
        if (is_plain_store(slot.kind) && slot_inline && on_page) return run_store_slot(slot_pc, slot);
        calm_ = false; // the slots below call the full interpreter
        sync(idx_ + 1);
        cycles_.flush();
        return slot_inline ? run_slot_decoded(ctx_, slot_pc, slot) : run_slot(ctx_, pc_, target, taken);
    }

    // An arithmetic slot with nothing in flight, the credits settled, its cycle in the local
    // count and its fetch a hit: it calls nothing, so nothing can see it is a slot.
    [[gnu::always_inline]] int run_quiet_arith_slot(const Decoded& slot) {
        ++cycles_.pending;
        arith_told(slot);
        ctx_->gpr[0] = 0;
        sync(idx_ + 2);
        ++s_pd.stats.fast;
        ++g_dirty_ram_insns_run;
        cycles_.flush();
        return 0;
    }

    // Any other arithmetic slot: its steps in place, under the delay-slot marker.
    [[gnu::always_inline]] int run_arith_slot(uint32_t slot_pc, const Decoded& slot) {
        const uint64_t irq_taken_before = g_slice_irq_taken;
        SlotMarker marker(slot_pc);
        if (idx_ + 1 < kPageWords) {
            arith_step(slot_pc, slot, idx_ + 2);
            sync(idx_ + 2);
        } else {
            sync(idx_ + 1);
            mark_executed(slot_pc);
            arith_step(slot_pc, slot, idx_ + 1);
        }
        ++s_pd.stats.fast;
        ++g_dirty_ram_insns_run;
        marker.leave();
        cycles_.flush();
        return g_slice_irq_taken != irq_taken_before;
    }

    // A store in the slot: the steps of run_slot_decoded in place.
    [[gnu::always_inline]] int run_store_slot(uint32_t slot_pc, const Decoded& slot) {
        const uint64_t irq_taken_before = g_slice_irq_taken;
        SlotMarker marker(slot_pc);
        load_delay::advance(ctx_);
        fetch_and_cycle(slot_pc, slot, idx_ + 2);
        sync(idx_ + 2);
        cycles_.flush();
        ++s_pd.stats.fast;
        bool plain = false;
        store_op<kPgxp>(ctx_, slot_pc, slot, &plain);
        if (!plain) calm_ = false;
        const bool faulted = marker.leave();
        ++g_dirty_ram_insns_run;
        return (faulted || g_slice_irq_taken != irq_taken_before) ? 1 : 0;
    }

    // The continuation at to goes on in this run when the dispatch's work between the two
    // blocks allows it (on another page, once that page holds interpreted code).
    [[gnu::always_inline]] End follow_link(uint32_t to) {
        const bool new_page = (to >> 12) != (pc_ >> 12);
        const RunLink::Verdict verdict = link_->follow(link_->owner, ctx_, pc_, ran_, new_page, calm_);
        switch (verdict) {
            case RunLink::Verdict::Continue:
            case RunLink::Verdict::Calm: break;
            case RunLink::Verdict::Stop: return End::Stopped;
            case RunLink::Verdict::Decline: return End::Left;
        }
        ++s_pd.stats.linked;
        go_on_at(to);
        if (new_page) {
            ++s_pd.stats.linked_across;
            enter_page(to);
            place_bounds();
        }
        if (verdict != RunLink::Verdict::Calm && !reload_modes()) return End::Over; // calm: they stand
        calm_ = true;
        return End::Linked;
    }

    // The run goes on at to, on the page it is on.
    [[gnu::always_inline]] void go_on_at(uint32_t to) {
        pc_ = to;
        idx_ = (pc_ >> 2) & (kPageWords - 1);
        mark_from_ = idx_;
        if (bounds_move_) place_bounds(); // else the page's end, wherever the run is on it
    }

    CPUState* const ctx_;
    const uint32_t return_pc_, budget_;
    const RunLink* const link_;
    uint32_t watch_ = 0;
    uint32_t pc_, idx_ = 0;
    // The page the run is on, its RAM and its executed-code marks.
    Page* page_ = nullptr;
    const uint8_t* ram_ = nullptr;
    uint8_t* word_marks_ = nullptr;
    uint8_t* page_mark_ = nullptr;
    uint8_t page_bit_ = 0;
    uint32_t straight_end_ = 0, end_ = 0;
    uint32_t return_at_ = kPageWords, watch_at_ = kPageWords; // where return_pc - 4 and the watched PC are on it
    bool bounds_move_ = false;                                // either is on it: the bounds depend on idx_
    // The modes and clock state.
    uint8_t hooks_ = 0;
    uint8_t burst_bar_ = kBurstNotArith; // the entries' burst bars that stop a burst, from hooks_
    bool ws_alu_ = false;                // instruction-kind sites of the widescreen table
    bool icache_ = false;                // lockstep is off in plain modes
    bool ram_loads_ = false;             // RAM loads may take run_ram_load (timed, no extra poll charge)
    CycleLocal cycles_;
    bool settled_ = false;
    bool calm_ = false;        // nothing outside the run's steps ran since the last link went on
    uint32_t credit_mask_ = 0; // registers holding a load credit (see resettle)
    // Words [mark_from_, idx_) of the page have run and are not marked yet; done_ of them
    // are not counted yet.
    uint32_t mark_from_ = 0, done_ = 0;
    uint32_t ran_ = 0;
};

template <bool kPgxp>
StraightRun run_straight_from(CPUState* ctx, uint32_t* pc_io, uint32_t return_pc, uint32_t budget,
                              const RunLink* link) {
    StraightRunner<kPgxp> runner(ctx, *pc_io, return_pc, budget, link);
    const StraightRun result = runner.run();
    *pc_io = runner.pc();
    return result;
}

} // namespace

namespace psx {

int predecode_exec(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t* next) {
    if (plain_modes()) {
        const Decoded* d = decoded(pc, word);
        if (runs_decoded(d) && !watched(pc))
            return is_transfer(d->kind) ? run_transfer(ctx, pc, *d, next) : run_straight(ctx, pc, *d, next);
    }
    ++s_pd.stats.fallback;
    return exec_one_fetched_context(ctx, pc, word, next, 0, 0, 0);
}

StraightRun predecode_run_straight(CPUState* ctx, uint32_t* pc_io, uint32_t return_pc, uint32_t budget,
                                   const RunLink* link) {
    if (!plain_modes() || !runs_here(*pc_io)) return {0, false};
    return g_pgxp_active ? run_straight_from<true>(ctx, pc_io, return_pc, budget, link)
                         : run_straight_from<false>(ctx, pc_io, return_pc, budget, link);
}

void predecode_set_enabled(bool on) { s_pd.enabled = on; }
bool predecode_enabled() { return s_pd.enabled; }
PredecodeStats predecode_stats() { return s_pd.stats; }

} // namespace psx
