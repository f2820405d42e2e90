/* The runtime as compiled guest code sees it: everything a shard library or BIOS module
 * may name, and everything the runtime requires it to export. Plain C; the generator's
 * sources include this header, and the runtime compiles against it beside the headers
 * that define these names, so the two sides cannot disagree. Slot order is ABI. */
#ifndef VDZ_CODEGEN_ABI_COMPILED_CODE_ABI_H
#define VDZ_CODEGEN_ABI_COMPILED_CODE_ABI_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* ---- Build identity ------------------------------------------------------------------- */

#define OVERLAY_ABI_TAG 37
#define OVERLAY_CODEGEN_VER 19
/* Build hash of the code generator these libraries must come from ("cg19_976cef21"). */
#define OVERLAY_CODEGEN_HASH 0x976CEF21u

/* ---- The host callback table ------------------------------------------------------------ */

#define OVERLAY_HOST_CALLBACK_SLOTS 64

/* Slot numbers of OverlayHostCallbacks. */
enum OverlayHostSlot {
    OHC_DISPATCH_CALL = 0,
    OHC_CHECK_INTERRUPTS = 1,
    OHC_CHECK_INTERRUPTS_AT = 2,
    OHC_CPU_CHARGE = 3,
    OHC_GTE_EXECUTE = 4,
    OHC_SYSCALL = 5,
    OHC_UNKNOWN_DISPATCH = 6,
    OHC_RESERVED_7 = 7,
    OHC_RESTORE_STATE_ESCAPE = 8,
    OHC_CALL_BAIL_WORD = 9,
    OHC_BAIL_FIRST_WORD = 10,
    OHC_BAIL_RESOLVED_WORD = 11,
    OHC_WS_BACKDROP_X = 12,
    OHC_WS_X_MARGIN = 13,
    OHC_WS_SPRITE_TAG = 14,
    OHC_WS_BACKDROP_VALUE = 15,
    OHC_NATIVE_BAD_ENTRY = 16,
    OHC_LOAD_WORD_SLOW = 17,
    OHC_LOAD_HALF_SLOW = 18,
    OHC_LOAD_BYTE = 19,
    OHC_LWC2_READ = 20,
    OHC_ICACHE_FETCH = 21,
    OHC_MULDIV_SET = 22,
    OHC_MULDIV_STALL = 23,
    OHC_MULT_LATENCY_S = 24,
    OHC_MULT_LATENCY_U = 25,
    OHC_GTE_STALL = 26,
    OHC_GTE_READ = 27,
    OHC_SLICE_BLOCK = 28,
    OHC_GTE_READ_DATA = 29,
    OHC_GTE_READ_CTRL = 30,
    OHC_GTE_WRITE_DATA = 31,
    OHC_GTE_WRITE_CTRL = 32,
    OHC_RFE_MARK_ESCAPE = 33,
    OHC_WS_PLAYER_X_BOUND = 34,
    OHC_GTE_PRECISION_STORE_WORD = 35,
    OHC_WS_DEPTH_BOUND = 36,
    OHC_WS_PLANE_NX = 37,
    OHC_WS_XCLIP_BOUND = 38,
    OHC_WS_CULL_KEEP_RESULT = 39,
    OHC_WS_ASPECT_CONE_RESULT = 40,
    OHC_WS_ANGLE_WIDEN = 41,
    OHC_GAME_TEXT_NATIVE_OK = 42,
    OHC_PGXP_HOOKS = 43,
    OHC_WS_SCREEN_X_BOUND = 44,
    OHC_MOD_FUNCTION_ENTRY = 45,
    OHC_LAST_STORE_PC_WORD = 46,
    OHC_WS_MASKED_REJECT = 47,
    OHC_WS_NCLIP_BRANCH = 48,
    OHC_WS_CULL_SCALE = 49,
    OHC_GTE_NCLIP_EXACT_SIGN = 50,
    OHC_MOD_INSTRUCTION = 51,
    OHC_MOD_MEMORY_ADDRESS = 52,
    OHC_MOD_IMMEDIATE_SELECT = 53,
    OHC_MOD_TRY_FUNCTION_REPLACEMENT = 54,
    OHC_STEP_BOUNDARY_ENABLED = 55,
    OHC_STEP_BOUNDARY_FN = 56,
    OHC_GAME_BREAK = 57,
    OHC_SOURCE_GPU_LATCH_BLTZ = 58,
    OHC_POLL_SKIP_WORD = 59,
    OHC_STORE_WATCH_PAGES = 60,
    OHC_DIRECT_ENTER = 61,
    OHC_DIRECT_LEAVE = 62,
    OHC_STORE_WATCH_LINES = 63
};

/* The runtime's service table: pointer-sized slots, each a function or a data address. */
typedef struct OverlayHostCallbacks {
    void* slot[OVERLAY_HOST_CALLBACK_SLOTS];
} OverlayHostCallbacks;

/* Types of the function slots the runtime fills, by slot. */
typedef void (*OverlayDispatchCallFn)(CPUState* ctx, uint32_t target, uint32_t return_pc); /* 0 */
typedef void (*OverlayCheckInterruptsFn)(CPUState* ctx);                                   /* 1 */
typedef void (*OverlayCheckInterruptsAtFn)(CPUState* ctx, uint32_t resume_pc);             /* 2 */
typedef void (*OverlayCpuChargeFn)(uint32_t cycles);                                       /* 3 */
typedef void (*OverlayGteExecuteFn)(CPUState* ctx, uint32_t command);                      /* 4 */
typedef int (*OverlaySyscallFn)(CPUState* ctx, uint32_t code);                             /* 5 */
typedef void (*OverlayUnknownDispatchFn)(CPUState* ctx, uint32_t target, uint32_t phys);   /* 6 */
typedef void (*OverlayRestoreStateEscapeFn)(void);                                         /* 8 */
typedef void (*OverlayNativeBadEntryFn)(uint32_t address, uint32_t value);                 /* 16 */
/* 17, 18, 19: timed loads of a word, a halfword and a byte. */
typedef uint32_t (*OverlayTimedLoadFn)(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
typedef uint32_t (*OverlayLwc2ReadFn)(CPUState* ctx, uint32_t addr);                /* 20 */
typedef void (*OverlayIcacheFetchFn)(CPUState* ctx, uint32_t pc);                   /* 21 */
typedef void (*OverlayMuldivSetFn)(CPUState* ctx, uint32_t cycles);                 /* 22 */
typedef void (*OverlayStallFn)(CPUState* ctx);                                      /* 23, 26 */
typedef uint32_t (*OverlayMultLatencySFn)(int32_t operand);                         /* 24 */
typedef uint32_t (*OverlayMultLatencyUFn)(uint32_t operand);                        /* 25 */
typedef void (*OverlayGteReadFn)(CPUState* ctx, uint32_t target_reg);               /* 27 */
/* 1: the block ran interpreted and pc holds where to continue; 0: run it natively. */
typedef int (*OverlaySliceBlockFn)(CPUState* ctx, uint32_t block_pc, uint32_t instruction_count, int force); /* 28 */
typedef uint32_t (*OverlayGteRegReadFn)(CPUState* ctx, unsigned reg);               /* 29, 30 */
typedef void (*OverlayGteRegWriteFn)(CPUState* ctx, unsigned reg, uint32_t value);  /* 31, 32 */
typedef void (*OverlayRfeMarkEscapeFn)(void);                                       /* 33 */
typedef void (*OverlayGtePrecisionStoreWordFn)(uint32_t addr, uint32_t reg);        /* 35 */
typedef int (*OverlayGameTextNativeOkFn)(uint32_t addr);                            /* 42 */
typedef int (*OverlayModFunctionEntryFn)(CPUState* ctx, uint32_t pc);               /* 45, 54 */
typedef void (*OverlayModInstructionFn)(CPUState* ctx, uint32_t pc, uint32_t word); /* 51 */
typedef uint32_t (*OverlayModMemoryAddressFn)(const CPUState* ctx, uint32_t pc, uint32_t word,
                                              uint32_t address);                             /* 52 */
typedef int (*OverlayGteNclipExactSignFn)(int32_t mac0, uint32_t site);                      /* 50 */
typedef uint32_t (*OverlayModImmediateSelectFn)(uint32_t slot);                              /* 53 */
typedef int (*OverlayStepBoundaryEnabledFn)(int force);                                      /* 55 */
/* 56: the CPU step boundary at the block start pc; ctx->pc comes back 0 when compiled code goes
 * on there, else where control continues (the boundary delivered an interrupt or moved it). */
typedef void (*OverlayStepBoundaryFn)(CPUState* ctx, uint32_t pc);                           /* 56 */
typedef int (*OverlayGameBreakFn)(CPUState* ctx, uint32_t code, uint32_t pc, int no_vector); /* 57 */
typedef void (*OverlayBltzLatchFn)(uint32_t pc, int taken);                                 /* 58 */
/* Widescreen hooks at the sites the generator patched. */
typedef int32_t (*OverlayWsValueFn)(int32_t value); /* 12, 34, 36, 37, 38, 41, 44 */
typedef int32_t (*OverlayWsMarginFn)(void);         /* 13 */
typedef void (*OverlayWsSpriteTagFn)(CPUState* ctx); /* 14 */
typedef int32_t (*OverlayWsBackdropValueFn)(int32_t value, int32_t kind2, int32_t extent); /* 15 */
typedef int32_t (*OverlayWsPairFn)(int32_t value, int32_t other);                       /* 39, 47, 49 */
typedef int32_t (*OverlayWsAspectConeResultFn)(uint32_t pc, int32_t unwidened, uint32_t object, int32_t x, int32_t z,
                                               int32_t y);                                /* 40 */
typedef int (*OverlayWsNclipBranchFn)(uint32_t pc, uint32_t word, uint32_t value, int taken); /* 48 */
/* Slot 43 holds the address of the precise-geometry hooks, called after the instruction
 * took effect and only while g_pgxp_active is non-zero. */
typedef void (*OverlayPgxpLoadFn)(CPUState* ctx, uint32_t instr, uint32_t addr, uint32_t value);
typedef void (*OverlayPgxpStoreFn)(CPUState* ctx, uint32_t instr, uint32_t addr, uint32_t value);
typedef void (*OverlayPgxpAluFn)(CPUState* ctx, uint32_t instr, uint32_t result, uint32_t a, uint32_t b);
typedef void (*OverlayPgxpMuldivFn)(CPUState* ctx, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b);
typedef void (*OverlayPgxpCop2Fn)(CPUState* ctx, uint32_t instr, uint32_t value, uint32_t addr);
typedef struct OverlayPgxpHooks {
    OverlayPgxpLoadFn load;
    OverlayPgxpStoreFn store;
    OverlayPgxpAluFn alu;
    OverlayPgxpMuldivFn muldiv;
    OverlayPgxpCop2Fn cop2;
} OverlayPgxpHooks;
/* Data slots 9, 10, 11 and 46 hold the address of a runtime word:
 * uint32_t call bail, uint64_t first bail, uint64_t resolved bails, uint32_t last store PC.
 * Slot 59: uint32_t, non-zero while a poll that finds no interrupt pending before the device
 * service deadline changes nothing, so compiled code may skip it inline. Slot 60: the
 * uint32_t page bitmap of RAM whose stores must take the bus (compiled, watched or kernel
 * pages). A table without them (null) keeps every poll and store a call. */

/* Slot 63: the same as slot 60 at the grain of 128-byte lines, a uint32_t word per 4 KB page
 * (bit n: bytes n * 128 to n * 128 + 127 of the page): of a library's pages only the lines its
 * ranges cover. A table without it keeps compiled code's stores on the bus. */

/* Slots 61 and 62: a call to a function of the same library without the dispatch. The enter
 * function answers non-zero when the dispatch of target would do nothing but run fn (the same
 * candidate, validated as the dispatch would: by CRC only when its pages' generations moved);
 * it has then done the dispatch's bookkeeping before the call, and the caller runs fn and
 * hands the frame to the leave function, which does the rest (and continues a redirect the
 * way the dispatch would). On zero, nothing happened: the caller makes the call through slot 0.
 * The cell is the call site's, zeroed at load; the frame lives on the caller's stack. A table
 * without them (null) keeps every call on slot 0. The caller may enter with cycles not yet
 * charged in its cycle batch, and the leave may leave some there: when the library's batch is
 * the caller's on both sides, charging them is the caller's, as after its own straight code. */
typedef struct OverlayDirectCell {
    int32_t row;
    uint32_t layout;
} OverlayDirectCell;
typedef struct OverlayDirectFrame {
    uint64_t word[6];
} OverlayDirectFrame;
typedef void (*OverlayFunctionFn)(CPUState* ctx);
typedef int (*OverlayDirectEnterFn)(CPUState* ctx, uint32_t target, uint32_t return_pc, OverlayFunctionFn fn,
                                    OverlayDirectCell* cell, OverlayDirectFrame* frame);            /* 61 */
typedef void (*OverlayDirectLeaveFn)(CPUState* ctx, uint32_t return_pc, OverlayDirectFrame* frame); /* 62 */

/* ---- What a shard library exports ------------------------------------------------------- */

typedef int32_t (*OverlayAbiFn)(void);
typedef uint64_t (*OverlayPairIdFn)(void);
typedef void (*OverlayInitFn)(const OverlayHostCallbacks* callbacks);
typedef void (*OverlayFlushCyclesFn)(void);
/* One "func_%08X" per manifest function (OverlayFunctionFn): runs it on the CPU context,
 * then leaves pc 0 to continue after the call or non-zero to redirect control there. */

/* Returns OVERLAY_ABI_TAG. */
PSX_EXPORT int32_t overlay_abi(void);
/* Present exactly when the manifest has a P record, returning the same value. */
PSX_EXPORT uint64_t overlay_pair_id(void);
/* Called once, before any function of the library runs. */
PSX_EXPORT void overlay_init(const OverlayHostCallbacks* callbacks);
/* Charges the library's pending cycles (through slot 3). */
PSX_EXPORT void overlay_flush_cycles(void);

/* ---- Runtime names compiled code binds to at load time ---------------------------------- */

/* Non-zero while precise geometry tracks values (the hooks of slot 43 are wanted). */
PSX_EXPORT extern int32_t g_pgxp_active;

/* Main RAM and the mask of its mirrored size. */
PSX_EXPORT extern uint8_t* g_psx_ram;
PSX_EXPORT extern uint32_t g_psx_ram_mask;

/* The bus, for everything that is not plain RAM. */
PSX_EXPORT uint32_t psx_read_word(uint32_t addr);
PSX_EXPORT uint32_t psx_read_half(uint32_t addr);
PSX_EXPORT uint32_t psx_read_byte(uint32_t addr);
PSX_EXPORT void psx_write_word(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_half(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_byte(uint32_t addr, uint32_t value);

/* What a RAM store inlined by compiled code must test to stand for the bus's store: the
 * runtime's word of the observers of guest stores (one bit each: render pass, lockstep, data
 * shards, last-store tracking, DMA, host stores, debug store probes; its pending-cycle bit is
 * always set while compiled code runs, which flushes its own), the status register (isolated
 * cache), the pages whose stores the runtime tracks and the store counter it keeps. */
PSX_EXPORT extern uint32_t g_psx_plain_store_block;
#define OVERLAY_STORE_BLOCK_LOCKSTEP 0x2u /* g_ls_mode: lockstep records or replays */
#define OVERLAY_STORE_BLOCK_FLUSH_PENDING 0x80u
PSX_EXPORT extern uint32_t* g_psx_sr_ptr;
PSX_EXPORT extern uint64_t g_guest_store_count;
PSX_EXPORT extern uint8_t g_dirty_ram_exec_page_bitmap[0x800000 / 4096 / 8];
/* The interrupt lines and the cycle the devices next need service (0: at once). */
PSX_EXPORT extern uint32_t i_stat;
PSX_EXPORT extern uint32_t i_mask;
PSX_EXPORT extern uint64_t psx_next_service_cycle;
/* Idle skip: 0 off, -1 not yet resolved; while not off, the back edges of loops without
 * calls take their poll so the idle-loop detector sees every iteration. */
PSX_EXPORT extern int32_t g_idle_skip_enabled;
/* The PC the idle-loop detector is armed at: a loop that can never be idle polls only to
 * arm it there. */
PSX_EXPORT extern uint32_t g_idle_skip_armed_pc;
/* Set by a library whose functions can be entered inside their bodies, at resume sites: the
 * loader then also looks a PC up by the function body that holds it. */
PSX_EXPORT extern int32_t g_psx_zad_mode;
/* Advances whenever a guest store writes over a compiled function that is running (the loader
 * takes it out): compiled code that finds it moved across a store or a call of its own, and
 * the write over one of its own instructions, leaves for the interpreter, which runs the
 * bytes now in RAM. */
PSX_EXPORT extern uint32_t g_overlay_selfmod_gen;
/* Whether a write that moved the word past since overlapped one of the count (guest address,
 * length) ranges: the ranges of a function's own instructions. */
PSX_EXPORT int overlay_selfmod_overlaps(uint32_t since, const uint32_t* ranges, uint32_t count);
/* The pc a guest call, an interrupt check at a pc or a direct call's leave (slots 0, 2, 62)
 * hands back, in place of 0 or the return address, when such a write came while it ran;
 * g_overlay_selfmod_since holds the word as it was when it began. No guest PC is odd. */
#define OVERLAY_PC_SELFMOD 0xFFFFFFFFu
PSX_EXPORT extern uint32_t g_overlay_selfmod_since;

/* Traps. */
PSX_EXPORT int psx_syscall(CPUState* ctx, uint32_t code);
PSX_EXPORT int psx_game_break(CPUState* ctx, uint32_t code, uint32_t pc, int no_vector);
PSX_NORETURN PSX_EXPORT void psx_arith_overflow(CPUState* ctx);
PSX_NORETURN PSX_EXPORT void psx_unaligned_access(CPUState* ctx, uint32_t addr, uint32_t pc);

/* The GTE and its timing. */
PSX_EXPORT void gte_execute(CPUState* ctx, uint32_t command);
PSX_EXPORT uint32_t gte_read_data(CPUState* ctx, unsigned reg);
PSX_EXPORT uint32_t gte_read_ctrl(CPUState* ctx, unsigned reg);
PSX_EXPORT void gte_write_data(CPUState* ctx, unsigned reg, uint32_t value);
PSX_EXPORT void gte_write_ctrl(CPUState* ctx, unsigned reg, uint32_t value);
PSX_EXPORT void psx_gte_read(CPUState* ctx, uint32_t target_reg);
PSX_EXPORT void psx_gte_stall(CPUState* ctx);
PSX_EXPORT uint32_t psx_cyc_lwc2_read(CPUState* ctx, uint32_t addr);

/* The interpreter's cost model, which compiled code charges exactly: the instruction cache's
 * tags and its fill, the clock's counter, open batch, local accumulator and scale, the load
 * timing switch and what sends a load down the runtime's timed slow path, the timed loads
 * themselves and the multiply/divide interlock. */
PSX_EXPORT extern uint32_t g_psx_icache_tv[1024];
PSX_EXPORT void psx_icache_fetch_miss(CPUState* ctx, uint32_t pc);
PSX_EXPORT uint32_t psx_icache_fill(CPUState* ctx, uint32_t pc);
PSX_EXPORT extern uint64_t psx_cycle_count;
PSX_EXPORT extern uint32_t g_psx_cyc_batch;
PSX_EXPORT extern uint32_t* g_psx_cyc_local_acc;
PSX_EXPORT extern uint32_t g_psx_gcs_recip_q16;
PSX_EXPORT extern int g_psx_load_delay;
PSX_EXPORT int psx_load_delay_enabled(void);
PSX_EXPORT extern int g_ls_mode;
/* The runtime's word of the reasons a RAM load may not be read in line (lockstep, data-shard
 * recording, a DMA read wait, the debug server's read watch): zero when it may. */
PSX_EXPORT extern uint32_t g_psx_plain_load_block;
PSX_EXPORT uint32_t psx_cyc_load_word_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
PSX_EXPORT uint32_t psx_cyc_load_half_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
PSX_EXPORT uint32_t psx_cyc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
/* What makes a RAM byte load the runtime's own rather than timed as a word's in line: the
 * cycles a DMA steals from the processor's reads, a DMA transfer under way, the source GPU
 * model. */
PSX_EXPORT extern uint32_t dma_cpu_read_penalty;
PSX_EXPORT extern uint32_t g_dma_exec_depth;
PSX_EXPORT extern uint32_t g_source_gpu_runtime_enabled;
PSX_EXPORT void psx_muldiv_set(CPUState* ctx, uint32_t cycles);
PSX_EXPORT void psx_muldiv_stall(CPUState* ctx);

/* Called only where the generator was asked to: at the entry and the returns of a memoised
 * function (entry 1: the call was replayed, ctx->pc holds the return address), and at the
 * entry of the configured VSync-query routine (1: the call was completed the same way). */
PSX_EXPORT int psx_datashard_enter(CPUState* ctx, uint32_t key);
PSX_EXPORT void psx_datashard_ret(CPUState* ctx);
PSX_EXPORT int psx_vsync_query_hle_try(CPUState* ctx, uint32_t pc);

/* The widescreen site decisions the interpreter takes, called only where the generator was asked
 * to: at the instructions game.toml's widescreen tables list (the result given the console's,
 * plain; a branch's decision; a loaded or stored value). */
PSX_EXPORT uint32_t ws_addi_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_slti_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain);
PSX_EXPORT uint32_t ws_sltiu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t plain);
PSX_EXPORT uint32_t ws_ori_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_lui_site(uint32_t pc, uint32_t word, uint32_t plain);
PSX_EXPORT uint32_t ws_subu_site(uint32_t pc, uint32_t word, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_and_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_slt_site(CPUState* ctx, uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_sltu_site(uint32_t pc, uint32_t word, uint32_t rs, uint32_t rt, uint32_t plain);
PSX_EXPORT uint32_t ws_lw_site(uint32_t pc, uint32_t value);
PSX_EXPORT uint32_t ws_clip_edge_load(uint32_t pc, uint32_t value);
PSX_EXPORT uint32_t ws_backdrop_store_half(uint32_t pc, uint32_t value);
PSX_EXPORT int ws_branch_keep(uint32_t pc, int taken);
PSX_EXPORT int ws_branch_rules(uint32_t pc, uint32_t word, uint32_t value, int taken, unsigned rules);
PSX_EXPORT int dirty_ram_bltz_taken(uint32_t pc, uint32_t word, uint32_t value);
PSX_EXPORT int dirty_ram_bgez_taken(uint32_t pc, uint32_t word, uint32_t value);

/* Tested at function entries and returns, and by the leaders' shared gate call; each is one
 * load and one branch while off. > 0: the precise-slice gate (slot 28) is wanted at every block
 * start. Block leaders test the word that is non-zero while either of the first two asks. */
PSX_EXPORT extern int32_t g_psx_precise_slice;
PSX_EXPORT extern int32_t g_ls_leader_on;
PSX_EXPORT extern int32_t g_ls_func_on;
PSX_EXPORT extern uint32_t g_psx_block_gates;
#define OVERLAY_BLOCK_GATE_LOCKSTEP_LEADER 0x2u /* g_ls_leader_on: the block or function records */
#define OVERLAY_BLOCK_GATE_STEP_BOUNDARY 0x4u /* a model owns the CPU step boundary (slots 55, 56) */
/* The mod runtime's gates, tested where the generator was asked to (listed function entries and
 * instruction sites; slots 45, 51, 52, 54 do the work), and the function-override hook every
 * compiled call consults as the interpreter's calls do (null while no override is installed). */
PSX_EXPORT extern uint32_t g_psx_mod_function_entry_hooks;
PSX_EXPORT extern uint32_t g_psx_mod_function_replacements;
PSX_EXPORT extern uint32_t g_psx_mod_instruction_hooks;
typedef int (*OverlayFuncOverrideHookFn)(CPUState* ctx, uint32_t target);
PSX_EXPORT extern OverlayFuncOverrideHookFn g_psx_func_override_hook;

/* Lockstep compare: at a block leader, and around a function (exit with pc where it returns). */
PSX_EXPORT void ls_at_leader(uint32_t block_pc, CPUState* ctx);
PSX_EXPORT void ls_func_enter(uint32_t entry_pc, int enabled);
PSX_EXPORT void ls_func_exit(uint32_t entry_pc, CPUState* ctx, int ok);

PSX_END_DECLS

#endif
