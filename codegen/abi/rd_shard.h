/* The runtime header every shard includes as "rd_shard.h". The generator writes out what
 * follows the line below under its own banner; the macros are laid out by hand. */
/* clang-format off */
#ifndef RD_SHARD_H
#define RD_SHARD_H
#include <stdint.h>
#include <string.h>
/* Every runtime name used below, declared once for the runtime and its compiled code. */
#include "codegen/abi/compiled_code_abi.h"

/* The runtime words the inline poll and store read are bound weakly: a host without them
 * passes no poll or store-page word in its table, and the tests before any use keep them unread. */
#pragma weak g_psx_plain_store_block
#pragma weak g_psx_sr_ptr
#pragma weak g_guest_store_count
#pragma weak g_dirty_ram_exec_page_bitmap
#pragma weak i_stat
#pragma weak i_mask
#pragma weak psx_next_service_cycle
#pragma weak g_idle_skip_enabled
#pragma weak g_idle_skip_armed_pc
#pragma weak g_psx_zad_mode
#pragma weak g_overlay_selfmod_gen
#pragma weak overlay_selfmod_overlaps
#pragma weak g_overlay_selfmod_since
#pragma weak g_psx_mod_function_entry_hooks
#pragma weak g_psx_mod_function_replacements
#pragma weak g_psx_mod_instruction_hooks
#pragma weak g_psx_func_override_hook
#ifdef __TINYC__
/* tcc reads no "#pragma weak", and glibc's headers turn __attribute__ into nothing for a
 * compiler that is not GNU C: the same names, weak through tcc's other spelling. */
#define RD_TCC_WEAK(n) extern __attribute((weak)) __typeof__(n) n;
RD_TCC_WEAK(g_psx_plain_store_block) RD_TCC_WEAK(g_psx_sr_ptr) RD_TCC_WEAK(g_guest_store_count)
RD_TCC_WEAK(g_dirty_ram_exec_page_bitmap) RD_TCC_WEAK(i_stat) RD_TCC_WEAK(i_mask) RD_TCC_WEAK(psx_next_service_cycle)
RD_TCC_WEAK(g_idle_skip_enabled) RD_TCC_WEAK(g_idle_skip_armed_pc) RD_TCC_WEAK(g_psx_zad_mode)
RD_TCC_WEAK(g_overlay_selfmod_gen) RD_TCC_WEAK(overlay_selfmod_overlaps) RD_TCC_WEAK(g_overlay_selfmod_since)
RD_TCC_WEAK(g_psx_mod_function_entry_hooks) RD_TCC_WEAK(g_psx_mod_function_replacements)
RD_TCC_WEAK(g_psx_mod_instruction_hooks) RD_TCC_WEAK(g_psx_func_override_hook)
#undef RD_TCC_WEAK
#endif

#define RD_API __attribute__((visibility("default")))
#define RD_HIDDEN __attribute__((visibility("hidden")))

extern RD_HIDDEN const OverlayHostCallbacks* rd_cb;
/* The cycle batch: the library's own word; a companion of PGXP-tracked copies uses its
 * shard's, so that the shard's flush, which the runtime calls, charges both. */
#ifdef RD_COMPANION
extern RD_HIDDEN uint32_t* rd_cyc_at;
#define rd_cyc (*rd_cyc_at)
#else
extern RD_HIDDEN uint32_t rd_cyc;
#endif
extern RD_HIDDEN uint32_t* rd_last_store_pc;
extern RD_HIDDEN const OverlayPgxpHooks* rd_pgxp;
extern RD_HIDDEN const uint32_t* rd_poll_skip;
extern RD_HIDDEN const uint32_t* rd_store_watch;
extern RD_HIDDEN const uint32_t* rd_store_lines;
/* The runtime's self-modification word (g_overlay_selfmod_gen), or a word that stays 0. */
extern RD_HIDDEN const uint32_t* rd_selfmod;
/* The mod runtime's gate words (or a word that stays 0): entry hooks, replacements and
 * instruction hooks, tested at the listed sites; and where the function-override hook lies. */
extern RD_HIDDEN const uint32_t* rd_entry_gate;
extern RD_HIDDEN const uint32_t* rd_replace_gate;
extern RD_HIDDEN const uint32_t* rd_insn_gate;
extern RD_HIDDEN const OverlayFuncOverrideHookFn* rd_override_at;
RD_HIDDEN int rd_mod_entry(CPUState* ctx, uint32_t pc);
RD_HIDDEN void rd_mod_instruction(CPUState* ctx, uint32_t pc, uint32_t word);
RD_HIDDEN uint32_t rd_mod_address(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t ea);
/* At a listed function's entry: one test while no mod hooks an entry or replaces a function. */
#define RD_MOD_ENTRY_ON() __builtin_expect((*rd_entry_gate | *rd_replace_gate) != 0u, 0)
/* At a listed instruction site: one test while no instruction or memory-address hook is armed. */
#define RD_MOD_INSN_ON() __builtin_expect(*rd_insn_gate != 0u, 0)
extern RD_HIDDEN OverlayDirectEnterFn rd_direct_enter;
extern RD_HIDDEN OverlayDirectLeaveFn rd_direct_leave;
RD_HIDDEN void rd_flush(void);
RD_HIDDEN int rd_leader_gates(CPUState* ctx, uint32_t pc, uint32_t n);
RD_HIDDEN uint32_t rd_seg_slow(CPUState* ctx, const uint32_t* t, uint32_t pend);
RD_HIDDEN uint32_t rd_fill(CPUState* ctx, uint32_t p, uint32_t pend);
RD_HIDDEN uint32_t rd_muldiv_stall_slow(CPUState* ctx, uint32_t cyc);
RD_HIDDEN int rd_call_dispatch(CPUState* ctx, uint32_t target, uint32_t ret);
RD_HIDDEN int rd_call_direct(CPUState* ctx, uint32_t target, uint32_t ret, OverlayFunctionFn fn, OverlayDirectCell* cell);
RD_HIDDEN int rd_load_delay_lazy(void);
RD_HIDDEN int rd_bus_store(uint32_t width, uint32_t addr, uint32_t value, const uint32_t* own, uint32_t runs);

/* Precise geometry: one test of the runtime's flag; the hooks run only while it is set. */
#define RD_PGXP_ON() __builtin_expect(g_pgxp_active != 0, 0)

/* What a site hands the shared slow block of its kind is set on the way there: opaque to the host
 * compiler, which would otherwise load it ahead of the test on the hot path, or copy the shared
 * block into each site. */
#define RD_COLD_SET(v) __asm__("" : "+r"(v))
#if defined(__GNUC__) && !defined(__TINYC__)
#define RD_UNREACHABLE() __builtin_unreachable()
#define rd_high_zeros(v) ((uint32_t)__builtin_clz(v))
#define rd_low_zeros(v) ((uint32_t)__builtin_ctz(v))
#else
#define RD_UNREACHABLE() (void)0
/* Of a word that is not 0. */
static inline uint32_t rd_high_zeros(uint32_t v) { uint32_t n = 0; while (!(v & 0x80000000u)) v <<= 1, ++n; return n; }
static inline uint32_t rd_low_zeros(uint32_t v) { uint32_t n = 0; while (!(v & 1u)) v >>= 1, ++n; return n; }
#endif
/* At a block leader: the precise-slice gate, then block lockstep, behind one test; both run
 * out of line on the spilled context (rd_leader_gates), so each leader costs the host compiler
 * one spill and one adopt. A gate that ran the block interpreted leaves where to continue in pc. */
#define RD_LEADER_ON() __builtin_expect(g_psx_block_gates != 0u, 0)
/* The slow part is shared by every leader of a function: a leader sets where it stands and
 * jumps to the function's one copy, which comes back through a switch. Only the runtime sets
 * the gates, so once a leader found them shut they stay so until a call-out (RD_KNOWN_SHUT in
 * kq_, the function's word of what the runtime's words were found to say). */
#define RD_KNOWN_SHUT 1u
#define RD_LEADER_AT(p, n) do { if (__builtin_expect(!(kq_ & RD_KNOWN_SHUT), 0)) { if (RD_LEADER_ON()) { \
    lg_p = (p); lg_n = (n); RD_COLD_SET(lg_p); goto rd_leader_slow; } kq_ |= RD_KNOWN_SHUT; } } while (0)
/* Function lockstep: at the entry, and at a return with pc where it returns to. */
#define RD_FUNC_ENTER(e) do { if (__builtin_expect(g_ls_func_on != 0, 0)) ls_func_enter((e), 1); } while (0)
#define RD_FUNC_EXIT(e, t) do { if (__builtin_expect(g_ls_func_on != 0, 0)) { \
    RD_SPILL(); rd_cyc += cyc; cyc = 0; ctx->pc = (t); ls_func_exit((e), ctx, 1); } } while (0)

/* Main RAM by the address rule; everything else goes through the bus. */
#define RD_IS_RAM(a) ((a) < 0xC0000000u && ((a) & 0x1F800000u) == 0u)
/* The runtime sizes RAM once at the machine's start: a function reads where it lies and its mask
 * once (rd_ram_, rd_mask_), not through the GOT at every access. */
#define RD_RAMP(a) (rd_ram_ + ((a) & rd_mask_))

/* Pending delayed load: ld_r (0 = none) gets ld_v after the next instruction, unless
 * that instruction wrote the same register itself. */
#define RD_COMMIT(w) do { if (ld_r) { if (ld_r != (uint32_t)(w)) RD_REG_PUT(ld_r, ld_v); ld_r = 0; } } while (0)
/* Guest registers live in the function's locals (RD_REGS_OUT/IN/RD_REG_PUT, defined with each
 * function): ctx->gpr holds them only from a spill to the next adopt, which is where anything
 * outside the function may read or change them. */
#define RD_SPILL() do { RD_REGS_OUT(); if (ld_r) { ctx->load_delay_reg = ld_r; ctx->load_delay_value = ld_v; \
    ctx->load_delay_stage = 0; ld_r = 0; } } while (0)
/* A load that already landed goes into the context before the registers are read back; one
 * still in flight stays there, where the interpreter keeps it, until the commit after the next
 * instruction lands it (the function's one landing block, rd_land): no switch over the
 * function's registers at every adopt. */
#define RD_CTX_LANDED() do { if (ctx->load_delay_reg) { \
    if (ctx->load_delay_stage) { ctx->gpr[ctx->load_delay_reg] = ctx->load_delay_value; ctx->load_delay_reg = 0; } \
    ctx->load_delay_stage = 0; ctx->gpr[0] = 0; } } while (0)
#define RD_ADOPT() do { RD_CTX_LANDED(); RD_REGS_IN(); } while (0)
/* A load in flight in the context becomes the function's own (ld_r is 0 wherever one may be). */
#define RD_LD_IN() do { if (ctx->load_delay_reg) { ld_r = ctx->load_delay_reg; ld_v = ctx->load_delay_value; \
    ctx->load_delay_reg = 0; ctx->load_delay_stage = 0; } } while (0)
/* The adopt after a call-out that leaves the load in flight as it found it (a poll that goes on,
 * the gates, a GTE command): own, whether the function's own ld_r held one before the spill,
 * gets it back there. */
#define RD_ADOPT_OWN(own) do { RD_ADOPT(); if (own) RD_LD_IN(); } while (0)
/* The commit of a load in flight in the context, after the instruction that wrote w itself. */
#define RD_COMMIT_CTX(w, k) do { if (__builtin_expect(ctx->load_delay_reg != 0u, 0)) { \
    lc_ = (k) << 5 | (w); RD_COLD_SET(lc_); goto rd_land; } } while (0)
#define RD_CHARGE() do { rd_cyc += cyc; cyc = 0; rd_flush(); RD_CALLED_OUT(); } while (0)
#define RD_EXIT(p) do { RD_SPILL(); rd_cyc += cyc; ctx->pc = (p); return; } while (0)
/* A store that rewrote the code of a running compiled function (this one, or one that called
 * it) moves the runtime's word: the function leaves for the interpreter where the guest goes
 * next, which runs the bytes now in RAM. After a store, the instruction whose delay it was has
 * run: a load in flight lands first. */
#define RD_SELFMOD_GEN() (*rd_selfmod)
/* Whether the words moved past g0 by a write over this function's own instructions (rd_own_,
 * its runs of (address, length)), not only over bytes its ranges take in beside them. */
#define RD_SELFMOD_OVER(g0) (!&overlay_selfmod_overlaps || \
    overlay_selfmod_overlaps((g0), rd_own_, (uint32_t)(sizeof rd_own_ / sizeof rd_own_[0] / 2)))
#define RD_SELFMOD_HIT(g0) (RD_SELFMOD_GEN() != (g0) && RD_SELFMOD_OVER(g0))
/* A call-out that came back with OVERLAY_PC_SELFMOD: whether the write hit this function. */
#define RD_SELFMOD_OWN() RD_SELFMOD_OVER(g_overlay_selfmod_since)
#define RD_LEAVE_LANDED(p) do { if (ld_r) { RD_REG_PUT(ld_r, ld_v); ld_r = 0; } \
    if (ctx->load_delay_reg) { RD_REG_PUT(ctx->load_delay_reg, ctx->load_delay_value); \
        ctx->load_delay_reg = 0; ctx->load_delay_stage = 0; ctx->gpr[0] = 0; } \
    RD_EXIT(p); } while (0)
/* JR ra: back to the caller when ra is what it was at entry, else a redirect to ra. */
#define RD_RET(t) do { const uint32_t t_ = (t); RD_SPILL(); rd_cyc += cyc; ctx->pc = t_ == ra0 ? 0u : t_; return; } while (0)
#define RD_RET_FROM(e, t) do { const uint32_t rt_ = (t); RD_FUNC_EXIT((e), rt_); RD_RET(rt_); } while (0)
#define RD_POLL_CALL(p) do { const uint32_t own_ = ld_r; RD_SPILL(); RD_CHARGE(); ctx->pc = 0; \
    ((OverlayCheckInterruptsAtFn)rd_cb->slot[OHC_CHECK_INTERRUPTS_AT])(ctx, (p)); \
    if (__builtin_expect(ctx->pc == OVERLAY_PC_SELFMOD, 0)) { ctx->pc = 0; /* a handler rewrote code */ \
        if (RD_SELFMOD_OWN()) { ctx->pc = (uint32_t)(p); return; } } \
    if (ctx->pc != 0u && ctx->pc != (uint32_t)(p)) return; ctx->pc = 0; RD_ADOPT_OWN(own_); } while (0)
/* A poll with nothing to deliver before the devices' service deadline changes nothing: the
 * pending cycles stay local and reach the clock at the next call-out, where the charge would
 * not have serviced the devices either. Anything else (a pending line, a software interrupt,
 * lockstep armed, a runtime that thins its polls out) takes the call. */
#define RD_POLL_IDLE_AT(now) (*rd_poll_skip && !(i_stat & i_mask) && !(ctx->cop0[13] & ctx->cop0[12] & 0x300u) && \
    !((g_psx_plain_store_block & OVERLAY_STORE_BLOCK_LOCKSTEP) | (g_psx_block_gates & OVERLAY_BLOCK_GATE_LOCKSTEP_LEADER)) && \
    (now) < psx_next_service_cycle)
#define RD_POLL_IDLE() RD_POLL_IDLE_AT(RD_NOW())
/* A back edge's poll: RD_POLL_AT(k, when) takes the poll of site k, through the function's one
 * slow block (rd_poll_slow, which knows each site's PC), when the test when holds; RD_POLL(p)
 * is the plain test at p. */
#define RD_POLL_AT(k, when) do { if (when) { pk_ = (k); RD_COLD_SET(pk_); goto rd_poll_slow; } } while (0)
/* Until the next call-out a poll that found nothing to deliver knows so (qp_): 1 with idle skip
 * on and the detector not armed at p, p | 1 when it is, 3 with idle skip off. The back edges
 * test what it knows in line; the function's poll block (rd_poll_slow) tests the rest, by the
 * kind of poll (1: RD_POLL_LOOP, 2: RD_POLL_BUSY, 3: RD_POLL_STORING; 0, RD_POLL, comes only to
 * be taken), and either learns or takes the poll. */
/* The idle-skip words come first (a poll they make a call needs no other test), behind the
 * poll-skip word that says the host has them. */
#define RD_POLL_FREE(kind, p) (*rd_poll_skip && (!g_idle_skip_enabled || \
    ((kind) >= 2u && RD_IDLE_ARMED_AT(p) && ((kind) == 2u || !RD_STORE_OBSERVED()))) && RD_POLL_IDLE())
#define RD_POLL_LEARN(p) do { qp_ = !g_idle_skip_enabled ? 3u : RD_IDLE_ARMED_AT(p) ? ((uint32_t)(p) | 1u) : 1u; \
    if (!qd_ && rd_store_watch) { const uint64_t b_ = RD_NOW() - cyc; qd_ = RD_QUIET_SPAN(b_, psx_next_service_cycle); } } while (0)
/* A loop with calls calls out on every pass, and one over a piece's cut starts a piece on every
 * pass: their polls learn nothing, and test in line. */
#define RD_POLL(p) __builtin_expect(!RD_POLL_IDLE(), 0)
#define RD_POLL_LOOP_EACH(p) __builtin_expect(!RD_POLL_FREE(1u, p), 0)
#define RD_POLL_BUSY_EACH(p) __builtin_expect(!RD_POLL_FREE(2u, p), 0)
#define RD_POLL_STORING_EACH(p) __builtin_expect(!RD_POLL_FREE(3u, p), 0)
/* The back edge of a loop without calls: while idle skip is on (or not yet resolved) its
 * poll feeds the idle-loop detector as the interpreter's poll at the same target does, so
 * a waiting loop is skipped to the next event in compiled code too. */
#define RD_POLL_LOOP(p) __builtin_expect(!(qp_ == 3u && cyc < qd_), 0)
/* The back edge of a loop without calls that the detector can never find idle (every pass
 * steps a register by other than -1, or steps two): its poll only has to arm the detector
 * here, as the interpreter's first poll at the target does; the later ones would each find
 * the loop busy and change nothing. The armed test comes first: it is the one that holds with
 * idle skip on, the default, and as two tests GCC branches on each instead of computing both. */
#define RD_IDLE_ARMED_AT(p) (&g_idle_skip_armed_pc && g_idle_skip_armed_pc == (uint32_t)(p))
#define RD_POLL_BUSY(p) __builtin_expect(!((__builtin_expect(qp_ == ((uint32_t)(p) | 1u), 1) || qp_ == 3u) && cyc < qd_), 0)
/* The back edge of a loop without calls that stores on every pass: each later poll would find
 * a store since the last and arm the detector here again. Not while an observer is on: a
 * tracked last store may make a store-counter loop idle, and a render pass counts no store. */
#define RD_POLL_STORING(p) __builtin_expect(!((qp_ == 3u || (qp_ == ((uint32_t)(p) | 1u) && qs_ != 0u)) && cyc < qd_), 0)
/* A guest call at site k, through the function's one call block (rd_call): registers out and the
 * cycles handed over, then a helper of the library makes the call and the poll after it on the
 * spilled context (CALLS_C) and answers non-zero when control leaves for a redirect; else the
 * registers come back in and the block returns to the site's label Lk_k. */
#define RD_CALL_AT(t, ret, fn, cell, k) do { ct_ = (t); cr_ = (ret); cf_ = (fn); cd_ = (cell); ck_ = (k); \
    RD_COLD_SET(ck_); goto rd_call; } while (0)
#define RD_CALL(t, ret, k) RD_CALL_AT(t, ret, 0, 0, k)
/* A call of a function of this library: straight to its C function when the runtime says the
 * dispatch would only have run it, else the dispatch. The cell remembers the callee's
 * candidate per call site. */
#define RD_CALL_DIRECT(t, ret, fn, k) do { static OverlayDirectCell dc_; RD_CALL_AT(t, ret, fn, &dc_, k); } while (0)
/* A PC the function cannot be entered at: reported, and nothing of the guest touched. */
#define RD_BAD_ENTRY(p) do { if (rd_cb && rd_cb->slot[OHC_NATIVE_BAD_ENTRY]) \
    ((OverlayNativeBadEntryFn)rd_cb->slot[OHC_NATIVE_BAD_ENTRY])((p), 0u); } while (0)
#define RD_ADEL(a, at) do { RD_SPILL(); rd_cyc += cyc; ctx->pc = (at); psx_unaligned_access(ctx, (a), (at)); } while (0)
/* Address errors and overflow traps never come back: the sites of a function share one spill
 * and call at its end (emit_traps), so each site costs the host compiler a jump. */
#define RD_ADEL_AT(a, at) do { tr_a = (a); tr_at = (at); goto rd_adel; } while (0)
#define RD_OVF_AT(at) do { tr_at = (at); goto rd_ovf; } while (0)

/* ---- The interpreter's cost model (tools/ravedailer/timing.py says what is folded where) ---- */
/* The cycle the next charge lands on; exact while the clock runs unscaled without a local
 * accumulator, else the runtime's own function decides after the pending cycles are charged. */
#define RD_NOW_EXACT() __builtin_expect(g_psx_gcs_recip_q16 == 0x10000u && !g_psx_cyc_local_acc, 1)
#define RD_NOW() (psx_cycle_count + g_psx_cyc_batch + rd_cyc + cyc)
/* Between two call-outs nothing but cyc moves the clock, and nothing changes what a plain store,
 * a local multiply wait or an idle poll asks of the runtime: the function works each out when it
 * first needs it and keeps it until it calls out (RD_CALLED_OUT), or an instruction that may
 * change it in line runs (mtc0, rfe). Each is a count of cycles of cyc (0: not known): qd_ the
 * cycles before the devices' next service, qs_ the same while no observer or isolated cache
 * sees stores, qm_ the same while the clock runs exactly and lockstep is off, with qb_ the clock
 * less cyc. The service deadline is one of the words a host without the store-watch word lacks,
 * which keeps them 0. */
RD_HIDDEN uint32_t rd_quiet_span(void);
RD_HIDDEN uint32_t rd_quiet_stores(void);
/* Sixteen bytes, so that it comes back in two registers. */
typedef struct { uint64_t b; uint32_t m; } RdQuietWaits;
RD_HIDDEN RdQuietWaits rd_quiet_waits(void);
typedef struct { uint64_t b; uint32_t m, q; } RdMulKept;
RD_HIDDEN RdMulKept rd_muldiv_set_slow(CPUState* ctx, uint32_t cyc, uint32_t lat);
/* Whether a plain store, or a local wait ending d cycles past now, may go ahead. */
#define RD_QUIET_STORE(d) (__builtin_expect(cyc + (d) < qs_, 1) || (qs_ = rd_quiet_stores(), cyc + (d) < qs_))
/* The same worked out in line (rd_quiet_stores is it out of line), as a run of stores that
 * opens a function asks it, where nothing is known yet; it keeps what it finds for the stores
 * after it. */
#define RD_QUIET_STORES_IN_LINE() (rd_store_watch && RD_STORE_UNOBSERVED() ? \
    RD_QUIET_SPAN(psx_cycle_count + g_psx_cyc_batch + rd_cyc, psx_next_service_cycle) : 0u)
#define RD_QUIET_STORE_IN_LINE(d) (__builtin_expect(cyc + (d) < qs_, 1) || \
    (qs_ = RD_QUIET_STORES_IN_LINE(), cyc + (d) < qs_))
#define RD_QUIET_WAIT(d) (__builtin_expect(cyc + (d) < qm_, 1) || \
    ({ const RdQuietWaits w_ = rd_quiet_waits(); qb_ = w_.b; qm_ = w_.m; cyc + (d) < qm_; }))
#define RD_QUIET_SPAN(b, e) ((e) <= (b) ? 0u : (e) - (b) > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)((e) - (b)))
/* After a call-out, or a fill the runtime charged (which may have serviced the devices): what
 * the straight code worked out before (a run's shared tests, the wait for a multiply's result,
 * the above) no longer stands. */
#define RD_CALLED_OUT() (sg_ = 0, mq_ = 0, lg_ = 0, qd_ = 0, qs_ = 0, qm_ = 0, qp_ = 0, qn_ = 0, kq_ = 0)
/* After a fill whose cycles joined cyc (rd_fill): the clock and the runtime's words are as they
 * were, but a run's shared tests counted only the steps' own cycles. A multiply's wait ends
 * where its result is due, which stays. */
#define RD_FILLED() (sg_ = 0, lg_ = 0, kq_ &= RD_KNOWN_FLAGS)
/* rd_fill's answer when the runtime charged the fill itself. */
#define RD_FILL_CHARGED 0x80000000u
#define RD_FILL_DONE(r) do { if (__builtin_expect((r) & RD_FILL_CHARGED, 0)) RD_CALLED_OUT(); else RD_FILLED(); } while (0)
/* The fetch of p: a tag that does not match fills its line and counts or charges the fill. */
#define RD_FETCH(p) do { if (__builtin_expect(g_psx_icache_tv[((p) >> 2) & 0x3FFu] != (p), 0)) { \
    const uint32_t f_ = rd_fill(ctx, (p), cyc); cyc += f_ & ~RD_FILL_CHARGED; RD_FILL_DONE(f_); } } while (0)
/* A straight run of n instructions that cannot observe the clock, charged as one (timing.Segment):
 * when every line it enters hits, the selected credit absorbs what it can of the cycles up to the
 * step that first clears it (firsts[slot], from 1; all n without such a step); anything else
 * steps through the run's table. Most runs start with no credit: they only add their cycles and
 * store nothing, so the host compiler keeps the context's fields it has read. */
#define RD_HIT(p) (g_psx_icache_tv[((p) >> 2) & 0x3FFu] == (p))
/* The selected credit and slot 0 found 0 (with the selection a register's slot, below the
 * scratch one) stay so until a credit commit fills a slot or a call-out: in between the code
 * only clears or lowers credits, and a load or a fill selects slot 0. The code that may find it
 * so (the _K forms) learns it, and then its base cycles need no look at the context
 * (RD_KNOWN_NO_CREDIT in kq_); code where a commit has cleared it since asks the context alone. */
#define RD_KNOWN_NO_CREDIT 8u
#define RD_NO_CREDIT() __builtin_expect((kq_ & RD_KNOWN_NO_CREDIT) != 0, 1)
#define RD_LEARN_NO_CREDIT(s) do { if ((s) < 32u && ctx->ld_credit[0] == 0) kq_ |= RD_KNOWN_NO_CREDIT; } while (0)
/* The same at a learning loop's back edge after a pass that committed a credit: the next pass's
 * first block then finds it known. */
#define RD_LEARN_NO_CREDIT_AT_EDGE() do { const uint32_t s_ = ctx->ld_credit_sel; \
    if (s_ < 32u && (ctx->ld_credit[s_] | ctx->ld_credit[0]) == 0) kq_ |= RD_KNOWN_NO_CREDIT; } while (0)
/* A RAM load's fast path leaves the credit state it sets: no credit selected, a credit of 5 for
 * its target (RD_KNOWN_FRESH in kq_, which any other way through a load site forgets). Until
 * the commit of that credit in the next instruction's step only base cycles and a local fill
 * can run, which keep it, so that commit (RD_COMMIT_FRESH) and the folded run right after it
 * (RD_SEG_FRESH) are known to the generator: stores of constants instead of the context's
 * look-ups. */
#define RD_KNOWN_FRESH 16u
/* Every load committed: none in flight in the context, the last load's credit committed to the
 * scratch slot and its target there too (ld_timing_target and ld_last_target 32, ld_credit[32]
 * the timing credit), a register's credit selected. A join's commits then change nothing. The
 * commits at a join leave it so; only a load, a GTE read and a credit commit change it in line
 * (a fill only clears the selected credit), and a call-out anything (RD_KNOWN_IDLE in kq_,
 * while RD_KNOWN_FRESH is not: the bit a load's fast path sets already says it loaded since). */
#define RD_KNOWN_IDLE 32u
#define RD_LEARN_IDLE() (kq_ = (kq_ & ~RD_KNOWN_FRESH) | (ctx->ld_credit_sel < 32u ? RD_KNOWN_IDLE : 0u))
#define RD_KNOWN_IDLE_ALL(m) __builtin_expect((kq_ & ((m) | RD_KNOWN_IDLE | RD_KNOWN_FRESH)) == ((m) | RD_KNOWN_IDLE), 1)
/* Only a fill or a call-out changes a tag (a store with the cache isolated goes through the bus,
 * and says so), so a fetch of a loop's code that hit keeps hitting until then: its bit in kq_
 * says so (the fetch bits, above the flags of RD_KNOWN_FLAGS). */
#define RD_KNOWN_FLAGS 0x3Fu
#define RD_KNOWN_ALL(m) __builtin_expect((kq_ & (m)) == (m), 1)
#define RD_HITS_B(m, hit) (RD_KNOWN_ALL(m) || ((hit) && (kq_ |= (m), 1)))
#define RD_FETCH_B(p, b) do { if (__builtin_expect(!(kq_ & (b)), 0)) { if (RD_HIT(p)) kq_ |= (b); \
    else { const uint32_t f_ = rd_fill(ctx, (p), cyc); cyc += f_ & ~RD_FILL_CHARGED; RD_FILL_DONE(f_); } } } while (0)
#define RD_SEG_Y(n, hit, first, learn, ...) do { if (__builtin_expect((hit), 1)) { const uint32_t s_ = ctx->ld_credit_sel; \
        uint8_t* const c_ = &ctx->ld_credit[s_]; \
        if (__builtin_expect(*c_ == 0, 1)) { cyc += (n); if (learn) RD_LEARN_NO_CREDIT(s_); } \
        else { const uint32_t m_ = (first); const uint32_t a_ = *c_ < m_ ? *c_ : m_; *c_ = (uint8_t)(*c_ - a_); \
            cyc += (n) - a_; } } \
    else { static const uint32_t t_[] = {(n), __VA_ARGS__}; const uint32_t r_ = rd_seg_slow(ctx, t_, cyc); \
        cyc += r_ & ~RD_FILL_CHARGED; RD_FILL_DONE(r_); } } while (0)
#define RD_SEG_X(n, hit, first, ...) RD_SEG_Y(n, hit, first, 0, __VA_ARGS__)
#define RD_SEG(n, hit, ...) RD_SEG_X(n, hit, (n), __VA_ARGS__)
#define RD_SEG_CLEARS(n, hit, firsts, ...) RD_SEG_X(n, hit, (uint8_t)(firsts)[s_], __VA_ARGS__)
/* The _K forms: with the fetch bits m known and the lines without one hitting (rest), and no
 * credit selected, a run adds its cycles; otherwise it tests in full, and learns. */
#define RD_SEG_XK(n, m, rest, hit, first, ...) do { \
    if (RD_KNOWN_ALL((m) | RD_KNOWN_NO_CREDIT) && (rest)) cyc += (n); \
    else RD_SEG_Y(n, hit, first, 1, __VA_ARGS__); } while (0)
#define RD_SEG_K(n, hit, ...) RD_SEG_XK(n, 0u, hit, hit, (n), __VA_ARGS__)
#define RD_SEG_CLEARS_K(n, hit, firsts, ...) RD_SEG_XK(n, 0u, hit, hit, (uint8_t)(firsts)[s_], __VA_ARGS__)
#define RD_SEG_KB(n, m, rest, hit, ...) RD_SEG_XK(n, m, rest, hit, (n), __VA_ARGS__)
#define RD_SEG_CLEARS_KB(n, m, rest, hit, firsts, ...) RD_SEG_XK(n, m, rest, hit, (uint8_t)(firsts)[s_], __VA_ARGS__)
/* The selected credit, indexed at the address's width: the host compiler then extends the
 * byte once, not as a signed int at every use. */
#define RD_SEL_CREDIT() (&ctx->ld_credit[(size_t)ctx->ld_credit_sel])
/* The instruction's cycle, unless the selected load credit absorbs it. */
#define RD_BASE() do { uint8_t* const c_ = RD_SEL_CREDIT(); \
    if (__builtin_expect(*c_ != 0, 0)) --*c_; else ++cyc; } while (0)
#define RD_BASE_K() do { if (RD_NO_CREDIT()) ++cyc; \
    else { const uint32_t s_ = ctx->ld_credit_sel; uint8_t* const c_ = &ctx->ld_credit[s_]; \
        if (__builtin_expect(*c_ != 0, 0)) --*c_; else { ++cyc; RD_LEARN_NO_CREDIT(s_); } } } while (0)
#define RD_FETCH_BASE_K(p, b) do { \
    if (RD_KNOWN_ALL((b) | RD_KNOWN_NO_CREDIT)) ++cyc; \
    else { RD_FETCH_B(p, b); RD_BASE_K(); } } while (0)
/* The previous load's credit goes to its target; slot 0 when a load of the same target commits it. */
#define RD_COMMIT_CREDIT(rt) do { const uint32_t t_ = ctx->ld_timing_target; \
    const uint32_t i_ = (t_ == (uint32_t)(rt) && t_ < 32u) ? 0u : t_; \
    ctx->ld_credit[i_] = (uint8_t)ctx->ld_timing_credit; ctx->ld_last_target = (uint8_t)i_; \
    ctx->ld_credit_sel |= (uint8_t)(i_ & 31u); ctx->ld_timing_target = 32u; kq_ &= ~(RD_KNOWN_NO_CREDIT | RD_KNOWN_IDLE); } while (0)
/* The commit of the credit a load's fast path left for target slot s (the load's register), by
 * a step of an instruction that is not a load. */
#define RD_COMMIT_FRESH(s) do { if (RD_KNOWN_ALL(RD_KNOWN_FRESH)) { ctx->ld_credit[(s)] = 5u; \
        ctx->ld_last_target = (uint8_t)(s); ctx->ld_credit_sel = (uint8_t)((s) & 31u); ctx->ld_timing_target = 32u; \
        kq_ &= ~(RD_KNOWN_NO_CREDIT | RD_KNOWN_IDLE); } \
    else RD_COMMIT_CREDIT(32u); } while (0)
/* A folded run of n steps right after that commit (and the idle one), whose lines all hit: the
 * selected credit is that 5, of which the run's steps up to the first that clears slot s
 * absorb a (the generator's min(5, that step)). */
#define RD_SEG_FRESH(s, a, n, hit) (RD_KNOWN_ALL(RD_KNOWN_FRESH) && (hit) && \
    (ctx->ld_credit[(s)] = (uint8_t)(5u - (a)), cyc += (n) - (a), 1))
/* Nothing loaded since the last commit: only the scratch slot and the last target catch up. */
#define RD_COMMIT_IDLE() do { ctx->ld_credit[32] = (uint8_t)ctx->ld_timing_credit; ctx->ld_last_target = 32u; } while (0)
/* The same commit where no load is known to have gone before (after a join): there the last load
 * has nearly always been committed already, and committing its scratch target is the idle commit. */
#define RD_COMMIT_JOIN(rt) do { if (__builtin_expect(ctx->ld_timing_target == 32u, 1)) RD_COMMIT_IDLE(); \
    else RD_COMMIT_CREDIT(rt); } while (0)
/* The same with the next instruction's idle commit, where nothing between reads what it writes. */
#define RD_COMMIT_JOIN_AHEAD(rt) do { if (__builtin_expect(ctx->ld_timing_target != 32u, 0)) RD_COMMIT_CREDIT(rt); \
    RD_COMMIT_IDLE(); } while (0)
/* A RAM word or halfword load as the runtime's fast path times it with load timing on (with it
 * off, nothing). */
#define RD_LOAD_TIMING_ON() (__builtin_expect(g_psx_load_delay > 0, 1) || rd_load_delay_lazy())
#define RD_RAM_LOAD_STEPS(rt, deps_and_commit, extra) do { RD_BASE(); deps_and_commit; \
    *RD_SEL_CREDIT() = 0; ctx->ld_credit_sel = 0; ctx->ld_timing_credit = 5u; \
    cyc += (extra); ctx->ld_timing_target = (uint8_t)(rt); kq_ |= RD_KNOWN_FRESH; } while (0)
#define RD_RAM_LOAD_STEPS_K(rt, deps_and_commit, extra) do { RD_BASE_K(); deps_and_commit; \
    if (!RD_NO_CREDIT()) *RD_SEL_CREDIT() = 0; \
    ctx->ld_credit_sel = 0; ctx->ld_timing_credit = 5u; cyc += (extra); ctx->ld_timing_target = (uint8_t)(rt); \
    kq_ |= RD_KNOWN_FRESH; } while (0)
/* A load in the delay of another (steps, its steps as they are): after that one's fast path its
 * credit goes to slot s (its register, or 0 for the same register) and is dropped at once, which
 * leaves x cycles for the access; the base cycle takes slot 0's credit. */
#define RD_RAM_LOAD_STEPS_AFTER(rt, deps, s, x, steps) do { if (RD_KNOWN_ALL(RD_KNOWN_FRESH)) { \
        uint8_t* const c0_ = &ctx->ld_credit[0]; if (__builtin_expect(*c0_ != 0, 0)) --*c0_; else ++cyc; deps; \
        ctx->ld_credit[(s)] = 0; ctx->ld_last_target = (uint8_t)(s); ctx->ld_credit_sel = 0; ctx->ld_timing_credit = 5u; \
        cyc += (x); ctx->ld_timing_target = (uint8_t)(rt); kq_ &= ~(RD_KNOWN_NO_CREDIT | RD_KNOWN_IDLE); } \
    else steps; } while (0)
/* n such steps in a row, each after the one before it, with nothing between (the generator's
 * chain of a run's loads): the base cycles slot 0 absorbs, their extra cycles x, and what the
 * last leaves, slot s its commit's and rt its target. The slots each step zeroes follow it. */
#define RD_LOAD_CHAIN(n, x, s, rt) do { uint8_t* const c0_ = &ctx->ld_credit[0]; \
    const uint32_t a_ = *c0_ < (n) ? *c0_ : (n); *c0_ = (uint8_t)(*c0_ - a_); cyc += (n) - a_ + (x); \
    ctx->ld_last_target = (uint8_t)(s); ctx->ld_credit_sel = 0; ctx->ld_timing_credit = 5u; \
    ctx->ld_timing_target = (uint8_t)(rt); kq_ &= ~(RD_KNOWN_NO_CREDIT | RD_KNOWN_IDLE); } while (0)
/* The same where nothing between commits a credit: with RD_KNOWN_NO_CREDIT the one test, of
 * the base cycle, also says the selected credit is 0 already. */
#define RD_RAM_LOAD_STEPS_KQ(rt, deps, extra) do { if (RD_NO_CREDIT()) { ++cyc; deps; } \
    else { const uint32_t s_ = ctx->ld_credit_sel; uint8_t* const c_ = &ctx->ld_credit[s_]; \
        if (__builtin_expect(*c_ != 0, 0)) --*c_; else { ++cyc; RD_LEARN_NO_CREDIT(s_); } \
        deps; *RD_SEL_CREDIT() = 0; } \
    ctx->ld_credit_sel = 0; ctx->ld_timing_credit = 5u; cyc += (extra); ctx->ld_timing_target = (uint8_t)(rt); \
    kq_ |= RD_KNOWN_FRESH; } while (0)
/* Loads the runtime would not take its RAM shortcut for go through its timed slow loads; so
 * does every RAM access while lockstep records or replays, which sees only the bus, and every
 * one while the debug server watches RAM reads, which the bus reports. The runtime's word of
 * those reasons says when. Only the runtime changes it and the load timing switch: a load that
 * found RAM loads plain and timed knows so until a call-out (RD_KNOWN_LOADS in kq_). */
#define RD_KNOWN_LOADS 2u
#define RD_LOADS_PLAIN() (__builtin_expect((kq_ & RD_KNOWN_LOADS) != 0, 1) || \
    (!g_psx_plain_load_block && RD_LOAD_TIMING_ON() && (kq_ |= RD_KNOWN_LOADS, 1)))
#define RD_RAM_FAST(a) (RD_IS_RAM(a) && ((kq_ & RD_KNOWN_LOADS) || !g_psx_plain_load_block))
/* Multiply latency by the width of rs: up to 11 bits 7 cycles, up to 20 bits 10, else 14; by
 * the place of its top bit (31 ^ its leading zeros, which is one instruction), one look-up
 * instead of two tests. A signed rs counts its sign bits: RD_MULT_FOLD. */
#if defined(__GNUC__) && !defined(__TINYC__)
static const uint8_t rd_mult_lat_[32] __attribute__((unused)) = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    10, 10, 10, 10, 10, 10, 10, 10, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
#define RD_MULT_LAT(x) ((uint32_t)rd_mult_lat_[31u ^ rd_high_zeros((x) | 0x400u)])
#else
#define RD_MULT_LAT(x) ((x) < 0x800u ? 7u : (x) < 0x100000u ? 10u : 14u)
#endif
#define RD_MULT_FOLD(x) ((x) ^ (uint32_t)((int32_t)(x) >> 31))
#define RD_MULDIV_SET(lat) do { const uint32_t l_ = (lat); if (qm_) ctx->muldiv_ready_cycle = qb_ + cyc + l_; \
    else if (RD_NOW_EXACT()) ctx->muldiv_ready_cycle = RD_NOW() + l_; \
    else { RD_CHARGE(); psx_muldiv_set(ctx, l_); } } while (0)
/* A wait that ends on r stays in the local count when the runtime's charge of it would only
 * have added it: the devices' next service lies beyond r, and lockstep is off (the store-watch
 * word stands for a host that has the service deadline). */
#define RD_WAIT_LOCAL(r) (rd_store_watch && !g_ls_mode && (r) < psx_next_service_cycle)
/* The runtime's stall rule for a wait of d cycles kept local at cycle now: a result due next
 * cycle is covered by the instruction itself; a longer wait first comes off the selected load
 * credit. */
#define RD_MULDIV_WAIT(d, now) do { if ((d) == 1u) ctx->muldiv_ready_cycle = (now); \
    else { uint8_t* const c_ = &ctx->ld_credit[ctx->ld_credit_sel]; \
        *c_ = (d) >= *c_ ? 0u : (uint8_t)(*c_ - (d)); cyc += (d); } } while (0)
#define RD_MULDIV_STALL() do { if (qm_) { const uint64_t n_ = qb_ + cyc, r_ = ctx->muldiv_ready_cycle; \
        if (r_ > n_) { if (r_ - qb_ < qm_) { const uint32_t d_ = (uint32_t)(r_ - n_); RD_MULDIV_WAIT(d_, n_); } \
            else { RD_CHARGE(); psx_muldiv_stall(ctx); } } } \
    else { const uint64_t n_ = RD_NOW(), r_ = ctx->muldiv_ready_cycle; \
    if (!RD_NOW_EXACT() || r_ > n_) { \
        if (RD_NOW_EXACT() && RD_WAIT_LOCAL(r_)) { const uint32_t d_ = (uint32_t)(r_ - n_); \
            RD_MULDIV_WAIT(d_, n_); } \
        else { RD_CHARGE(); psx_muldiv_stall(ctx); } } } } while (0)
/* A multiply whose result is read in the same straight code, with nothing between that may
 * call out but what says so (RD_CALLED_OUT): whether the read's wait may stay local is known
 * here already, since nothing it depends on changes before something calls out. mq_ then holds
 * where the result is due in cyc's count (never 0), and the clock is qb_ + cyc until the read;
 * else it is 0 and the read waits as RD_MULDIV_STALL says, out of line. Past its first test
 * the multiply itself works that out out of line (rd_muldiv_set_slow). */
#define RD_MULDIV_SET_K(lat) do { const uint32_t mk_ = (lat); \
    if (__builtin_expect(cyc + mk_ < qm_, 1)) { mq_ = cyc + mk_; ctx->muldiv_ready_cycle = qb_ + mq_; } \
    else { const RdMulKept k_ = rd_muldiv_set_slow(ctx, cyc, mk_); \
        if (__builtin_expect(k_.b == ~(uint64_t)0, 0)) { cyc = 0; RD_CALLED_OUT(); } \
        else { qb_ = k_.b; qm_ = k_.m; mq_ = k_.q; } } } while (0)
/* RD_MULDIV_WAIT on what the multiply kept: the credit is looked at only when one may be
 * selected, and lowered only when there is one. */
#define RD_MULDIV_STALL_K() do { if (__builtin_expect(mq_ > cyc + 1u, 1)) { \
        if (!RD_NO_CREDIT()) { uint8_t* const c_ = &ctx->ld_credit[ctx->ld_credit_sel]; \
            if (__builtin_expect(*c_ != 0, 0)) { const uint32_t d_ = mq_ - cyc; *c_ = d_ >= *c_ ? 0u : (uint8_t)(*c_ - d_); } } \
        cyc = mq_; } \
    else if (mq_ == cyc + 1u) ctx->muldiv_ready_cycle = qb_ + cyc; \
    else if (__builtin_expect(mq_ == 0u, 0)) { cyc = rd_muldiv_stall_slow(ctx, cyc); RD_CALLED_OUT(); } } while (0)
/* A later read in the same stretch after that read: its wait left the result due by now, and
 * with mq_ standing it did so in line, as no call-out has since. */
#define RD_MULDIV_READ_AGAIN() do { if (__builtin_expect(mq_ == 0u, 0)) { \
    cyc = rd_muldiv_stall_slow(ctx, cyc); RD_CALLED_OUT(); } } while (0)
#define RD_GTE_STALL() do { if (!RD_NOW_EXACT() || ctx->gte_ready_cycle > RD_NOW()) { \
    RD_CHARGE(); psx_gte_stall(ctx); } } while (0)
#define RD_GTE_READ(rt) do { if (!RD_NOW_EXACT() || ctx->gte_ready_cycle > RD_NOW()) { \
    RD_CHARGE(); psx_gte_read(ctx, (rt)); } else { ctx->ld_timing_credit = 0; ctx->ld_timing_target = (uint8_t)(rt); \
    kq_ &= ~RD_KNOWN_IDLE; } } while (0)

/* A timed word or halfword load of a into lv_ (zero-extended) at site k: the RAM fast path here,
 * everything else through the function's one slow block (rd_load_slow), which comes back to
 * the site's label Ll_k. */
#define RD_RAM_VALUE(W, a) do { if ((W) == 4) memcpy(&lv_, RD_RAMP(a), 4); \
    else { uint16_t h_; memcpy(&h_, RD_RAMP(a), 2); lv_ = h_; } } while (0)
#define RD_LOAD_TIMED(W, a, rt, mask, steps, k) do { if (__builtin_expect(RD_IS_RAM(a) && RD_LOADS_PLAIN(), 1)) { \
        steps; RD_RAM_VALUE(W, a); } \
    else RD_LOAD_TIMED_REST(W, a, rt, mask, k); } while (0)
#define RD_LOAD_TIMED_REST(W, a, rt, mask, k) do { \
    if (RD_IS_RAM(a) && !g_psx_plain_load_block) { RD_RAM_VALUE(W, a); kq_ &= ~RD_KNOWN_FRESH; } /* load timing off */ \
    else { la_ = (a); lm_ = (mask); lk_ = (uint32_t)(k) << 7 | (uint32_t)(rt) << 2 | ((W) == 4 ? 0u : 1u); \
        RD_COLD_SET(lk_); goto rd_load_slow; } } while (0)
/* The same for LW, LH and LHU at pc at: the alignment test rides in the RAM test's mask, and an
 * address that fails the one test raises its address error, if that is why, before anything of
 * the load is charged. */
#define RD_RAM_ALIGNED(a, W) (((a) & (0x1F800000u | ((W) - 1u))) == 0u && (a) < 0xC0000000u)
#define RD_LOAD_ALIGNED(W, a, rt, mask, steps, k, at) do { \
    if (__builtin_expect(RD_RAM_ALIGNED(a, W) && RD_LOADS_PLAIN(), 1)) { steps; RD_RAM_VALUE(W, a); } \
    else { if ((a) & ((W) - 1u)) RD_ADEL_AT(a, at); RD_LOAD_TIMED_REST(W, a, rt, mask, k); } } while (0)
/* A run of word and halfword loads through one base register b, whose bytes lie in [b + lo,
 * b + hi] (at most 128 bytes), with nothing between them but steps that do not call out: with
 * load timing on and nothing blocking plain RAM loads, RAM at both ends holds for every load of
 * it. Every load's offset is a multiple of its width, so b's low bits (am) decide alignment for
 * them all; tested first, so that a misaligned base leaves its address error to the first load
 * with nothing else evaluated. lg_ says so until a fill, after which each load tests itself. */
#define RD_LOAD_GROUP(b, lo, hi, am) do { const uint32_t gl_ = (b) + (lo), gh_ = (b) + (hi); \
    lg_ = ((b) & (am)) == 0u && gl_ <= gh_ && RD_IS_RAM(gl_) && RD_IS_RAM(gh_) && RD_LOADS_PLAIN(); } while (0)
#define RD_LOAD_TIMED_G(W, a, rt, mask, steps, k, at) do { if (__builtin_expect(lg_ != 0, 1)) { steps; \
        RD_RAM_VALUE(W, a); } else RD_LOAD_ALIGNED(W, a, rt, mask, steps, k, at); } while (0)
/* A byte load of a into lv_ at site k: from RAM, timed as a word's in line unless a DMA steals
 * cycles or runs or the source GPU model is on; those, and one that may leave plain RAM, spill
 * in the slow block, where the runtime's byte load times it. */
#define RD_BYTE_PLAIN() (!(dma_cpu_read_penalty | g_dma_exec_depth | g_source_gpu_runtime_enabled))
/* Whether a DMA steals cycles or runs or the source GPU model is on changes only in the runtime
 * too: a byte load that found none knows so until a call-out (RD_KNOWN_BYTES in kq_). */
#define RD_KNOWN_BYTES 4u
#define RD_BYTE_PLAIN_Q() (__builtin_expect((kq_ & RD_KNOWN_BYTES) != 0, 1) || \
    (RD_BYTE_PLAIN() && (kq_ |= RD_KNOWN_BYTES, 1)))
#define RD_LOAD_BYTE(a, rt, mask, steps, k) do { \
    if (__builtin_expect(RD_IS_RAM(a) && RD_LOADS_PLAIN() && RD_BYTE_PLAIN_Q(), 1)) { steps; lv_ = *RD_RAMP(a); } \
    else if (RD_IS_RAM(a) && !g_psx_plain_load_block && RD_BYTE_PLAIN()) { lv_ = *RD_RAMP(a); kq_ &= ~RD_KNOWN_FRESH; } /* load timing off */ \
    else { la_ = (a); lm_ = (mask); lk_ = (uint32_t)(k) << 7 | (uint32_t)(rt) << 2 | 2u; \
        RD_COLD_SET(lk_); goto rd_load_slow; } } while (0)

/* A GTE command at site k, through the function's one block for them (rd_gte), which runs it on
 * the spilled context and comes back to the site's label Lx_k. */
#define RD_GTE_CMD(cmd, k) do { gx_ = (cmd); gk_ = (k); RD_COLD_SET(gk_); goto rd_gte; } while (0)

/* Untimed reads (the merge of SWL/SWR): through the bus whenever a timed load would be. */
#define RD_LW(a) ({ const uint32_t a_ = (a); uint32_t v_; \
    if (__builtin_expect(RD_RAM_FAST(a_), 1)) memcpy(&v_, RD_RAMP(a_), 4); \
    else { if (!RD_IS_RAM(a_)) RD_CHARGE(); RD_REGS_OUT(); v_ = psx_read_word(a_); RD_CALLED_OUT(); } v_; })
/* Observers of guest stores that see more than the store itself: the runtime's word of them,
 * less the flush of pending cycles (compiled code flushes its own), and the lockstep records. */
#define RD_STORE_OBSERVED() ((g_psx_plain_store_block & ~OVERLAY_STORE_BLOCK_FLUSH_PENDING) | \
    (g_psx_block_gates & OVERLAY_BLOCK_GATE_LOCKSTEP_LEADER))
/* I/O and observed stores may show the registers (the GP0 packet key reads a0): the context
 * holds them for the call. A plain RAM store through the bus only keeps the page books (a host
 * without the store-watch word, whose observer words may be missing, always gets them); the
 * stores with an inline path come here only when that path could not be taken, so they hand
 * the registers over every time. No store writes a register: the locals stay as they are. */
/* Only a store through the bus can rewrite cache tags (the inline path runs with the cache not
 * isolated): nf, when not 0, is the next instruction in the store's own line, whose fetch the
 * bus path tests again here so that the straight code after it need not. */
#define RD_STORE_BUS(fn, sa, v, nf) do { if (!RD_IS_RAM(sa)) RD_CHARGE(); \
    if (!RD_IS_RAM(sa) || !rd_store_watch || RD_STORE_OBSERVED()) RD_REGS_OUT(); \
    fn((sa), (v)); kq_ &= RD_KNOWN_FLAGS; \
    if (nf) RD_FETCH(nf); } while (0)
#define RD_STORE_SLOW(fn, sa, v, nf) do { if (!RD_IS_RAM(sa)) RD_CHARGE(); \
    RD_REGS_OUT(); fn((sa), (v)); \
    if (nf) RD_FETCH(nf); } while (0)
/* A RAM store the bus would only have written: no observer of guest stores is on, the cache
 * is not isolated, the 128-byte line holds no compiled or kernel code the runtime tracks, the
 * page no interpreted code, the word is not one the bus filters, and flushing the pending
 * cycles first (as the bus does) would not service the devices. */
#define RD_LINE_WATCHED(p) ((rd_store_lines[(p) >> 12] >> (((p) >> 7) & 31u)) & 1u)
#define RD_PAGE_EXECUTED(p) ((g_dirty_ram_exec_page_bitmap[(p) >> 15] >> (((p) >> 12) & 7u)) & 1u)
/* What the test asks of the moment: no observer, the cache not isolated. */
#define RD_STORE_UNOBSERVED() (!RD_STORE_OBSERVED() && !(g_psx_sr_ptr && (*g_psx_sr_ptr & 0x10000u)))
/* Only the runtime marks lines and pages, so the unwatched lines round the last store that
 * missed (qn_ bytes from address ql_; none when qn_ is 0) stay so until a call-out. They are
 * the store's line and its unwatched neighbours in the page: stores that scatter over a table
 * beside code find the whole table at once. The span is kept by the guest address, not the RAM
 * offset, and never leaves the 4 KiB page of the RAM address that found it: an address inside
 * it is RAM too, so the one test stands for the address rule as well. */
#define RD_STORE_UNWATCHED_Q(a) (((a) - ql_ < qn_) || (RD_IS_RAM(a) && rd_unwatched_span((a), rd_mask_, &ql_, &qn_)))
static inline int rd_unwatched_span(uint32_t a, uint32_t mask, uint32_t* start, uint32_t* bytes) {
    const uint32_t p = a & mask;
    if (RD_PAGE_EXECUTED(p)) return 0;
    const uint32_t lines = rd_store_lines[p >> 12], line = (p >> 7) & 31u;
    if ((lines >> line) & 1u) return 0;
    const uint32_t below = lines & ((1u << line) - 1u), above = lines & ~((2u << line) - 1u);
    const uint32_t first = below ? 32u - rd_high_zeros(below) : 0u;
    const uint32_t end = above ? rd_low_zeros(above) : 32u;
    *start = (a & ~0xFFFu) | first << 7;
    *bytes = (end - first) << 7;
    return 1;
}
/* The quiet test first: it fails at once on a host without the store-watch word, whose line
 * books the span test would read. */
#define RD_STORE_PLAIN(sa, W, v) (RD_QUIET_STORE(0u) && RD_STORE_UNWATCHED_Q(sa) && ((W) != 4 || (v) != 0x2000u))
/* A store written in line when plain (a test over sa_ and sv_) holds; the slow path of site k
 * goes through the function's one store block (rd_store_slow), which knows each site's next
 * fetch and comes back to the site's label Ls_k. */
#define RD_STORE_WRITE(W, a, v) do { if ((W) == 4) memcpy(RD_RAMP(a), &(v), 4); \
    else if ((W) == 2) { const uint16_t h_ = (uint16_t)(v); memcpy(RD_RAMP(a), &h_, 2); } \
    else *RD_RAMP(a) = (uint8_t)(v); } while (0)
#define RD_STORE_IF(plain, W, a, v, at, k) do { const uint32_t sa_ = (a), sv_ = (v); \
    *rd_last_store_pc = (at); \
    if (__builtin_expect((plain), 1)) { ++g_guest_store_count; RD_STORE_WRITE(W, sa_, sv_); } \
    else { ss_a = sa_; ss_v = sv_; ss_k = (uint32_t)(k) << 2 | ((W) == 4 ? 0u : (W) == 2 ? 1u : 2u); \
        RD_COLD_SET(ss_k); goto rd_store_slow; } } while (0)
#define RD_STORE_W(W, fn, a, v, at, nf, k) RD_STORE_IF(RD_STORE_PLAIN(sa_, W, sv_), W, a, v, at, k)
/* A run of stores through one base register b, whose bytes lie in [b + lo, b + hi] (at most
 * 128 bytes, so in two lines at most), with nothing between them but steps that neither call
 * out nor take more than their one cycle: what RD_STORE_PLAIN tests of every store apart from
 * its own value holds for all of them when it holds for both ends of that span, d cycles past
 * the first. sg_ says so until a fill or a slow store, after which each store tests itself. A run
 * mostly opens a function, where nothing is known yet: its test of the moment then stays in
 * line. What it finds of the moment and of the lines round the span is kept, as a single
 * store's test keeps it, for the stores after it up to the next call-out. */
#define RD_STORE_GROUP(b, lo, hi, d) do { const uint32_t gl_ = (b) + (lo), gh_ = (b) + (hi); \
    sg_ = gl_ <= gh_ && RD_IS_RAM(gl_) && RD_IS_RAM(gh_) && RD_QUIET_STORE_IN_LINE(d) && \
        RD_STORE_UNWATCHED_Q(gl_) && RD_STORE_UNWATCHED_Q(gh_); } while (0)
#define RD_STORE_WG(W, fn, a, v, at, nf, k) \
    RD_STORE_IF((sg_ && ((W) != 4 || sv_ != 0x2000u)) || RD_STORE_PLAIN(sa_, W, sv_), W, a, v, at, k)
/* Inside a run whose shared test held, a store followed up to the next store of the run only by
 * steps that neither call out nor read the guest store count leaves its count to that store: a
 * store that takes the run's answer pays the o owed before it with its own (unless d, when it
 * owes its own as well). One that leaves the answer pays what is owed first; the run's answer is
 * gone after it, so nothing is owed past it. */
#define RD_STORE_OWED(o) do { if (sg_) g_guest_store_count += (o); } while (0)
#define RD_STORE_WGO(o, d, W, fn, a, v, at, nf, k) do { const uint32_t ga_ = (a), gv_ = (v); \
    if (__builtin_expect(sg_ && ((W) != 4 || gv_ != 0x2000u), 1)) { *rd_last_store_pc = (at); \
        if (!(d)) g_guest_store_count += (o) + 1u; \
        RD_STORE_WRITE(W, ga_, gv_); } \
    else { RD_STORE_OWED(o); RD_STORE_IF(RD_STORE_PLAIN(sa_, W, sv_), W, ga_, gv_, at, k); } } while (0)
#define RD_STORE(fn, a, v, at, nf) do { const uint32_t sa_ = (a); *rd_last_store_pc = (at); \
    RD_STORE_BUS(fn, sa_, (v), nf); } while (0)
#endif
