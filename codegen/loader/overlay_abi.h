/* The contract between the runtime and compiled guest code (shard libraries and BIOS
 * modules). Plain C: generated sources include this header. Slot order is ABI. */
#ifndef VDZ_CODEGEN_LOADER_OVERLAY_ABI_H
#define VDZ_CODEGEN_LOADER_OVERLAY_ABI_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OVERLAY_ABI_TAG 37
#define OVERLAY_CODEGEN_VER 19
/* Build hash of the code generator these libraries must come from ("cg19_976cef21"). */
#define OVERLAY_CODEGEN_HASH 0x976CEF21u
#define OVERLAY_HOST_CALLBACK_SLOTS 59

/* Slot numbers of OverlayHostCallbacks. */
enum OverlayHostSlot {
    OHC_DISPATCH_CALL = 0,       /* void (CPUState*, uint32_t target, uint32_t return_pc) */
    OHC_CHECK_INTERRUPTS = 1,    /* void (CPUState*) */
    OHC_CHECK_INTERRUPTS_AT = 2, /* void (CPUState*, uint32_t resume_pc) */
    OHC_CPU_CHARGE = 3,          /* void (uint32_t cycles) */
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
    OHC_SOURCE_GPU_LATCH_BLTZ = 58
};

/* The runtime's service table: 59 pointer-sized slots, each a function or a data address. */
typedef struct OverlayHostCallbacks {
    void* slot[OVERLAY_HOST_CALLBACK_SLOTS];
} OverlayHostCallbacks;

/* Function types of the slots generated code calls most. */
typedef void (*OverlayDispatchCallFn)(CPUState* ctx, uint32_t target, uint32_t return_pc);
typedef void (*OverlayCheckInterruptsFn)(CPUState* ctx);
typedef void (*OverlayCheckInterruptsAtFn)(CPUState* ctx, uint32_t resume_pc);
typedef void (*OverlayCpuChargeFn)(uint32_t cycles);

/* Exports of a shard library. */
typedef int32_t (*OverlayAbiFn)(void);
typedef uint64_t (*OverlayPairIdFn)(void);
typedef void (*OverlayInitFn)(const OverlayHostCallbacks* callbacks);
typedef void (*OverlayFlushCyclesFn)(void);
typedef void (*OverlayFunctionFn)(CPUState* ctx);

#ifdef __cplusplus
}
#endif

#endif
