// The host callback table handed to every shard library. Each function slot is filled
// through its type from the ABI header, so a runtime function whose signature drifts from
// what compiled code calls stops the build here.
#include <string.h>

#include "codegen/abi/compiled_code_abi.h"
#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "codegen/seams/enhance.h"
#include "codegen/seams/mods.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/memory/icache.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/gte/gte_stalls.h"
#include "machine/seams/debug.h"
#include "machine/seams/mods.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/dirty_pages.h"
#include "machine/kernel/syscalls.h"

namespace overlay_internal {
namespace {

// Builds the one table of untyped slots through which shard code reaches the runtime's functions
// and variables. fill_callbacks clears it and writes it slot by slot, with put for functions and
// put_word for addresses of data. overlay_loader_callbacks fills the table before returning it,
// while host_callbacks only returns it, so a fill has to come first or the slots read as null. The
// table has static storage: its address stays the same, and whoever holds the pointer sees the
// result of a later fill.
OverlayHostCallbacks s_callbacks;

// Slot is named at the call: a function whose type is not exactly the slot's does not convert.
template <typename Slot>
void put(OverlayHostSlot slot, Slot fn) {
    // The cast drops the function's type, which was checked when the argument converted to Slot.
    // Whoever calls through the slot has to cast back to the type named at the put call.
    s_callbacks.slot[slot] = reinterpret_cast<void*>(fn);
}

// Stores where the variable is, not its value, so compiled code works on the live word. T is
// deduced from the argument, so unlike put this checks nothing against the slot: the pointed-to
// type has to be matched by hand.
template <typename T>
void put_word(OverlayHostSlot slot, T* word) {
    s_callbacks.slot[slot] = word;
}

} // namespace

// May be run again, and each run writes the same slots. A refill passes through an all-null table,
// so no compiled code may be calling through it meanwhile.
void fill_callbacks() {
    // A slot that gets no line below then reads as null.
    memset(&s_callbacks, 0, sizeof s_callbacks);
    put<OverlayDispatchCallFn>(OHC_DISPATCH_CALL, &overlay_dispatch_call_probed);
    put<OverlayCheckInterruptsFn>(OHC_CHECK_INTERRUPTS, &overlay_ci_wrapper);
    put<OverlayCheckInterruptsAtFn>(OHC_CHECK_INTERRUPTS_AT, &overlay_ci_at_wrapper);
    put<OverlayCpuChargeFn>(OHC_CPU_CHARGE, &overlay_cpu_charge);
    put<OverlayGteExecuteFn>(OHC_GTE_EXECUTE, &gte_execute);
    put<OverlaySyscallFn>(OHC_SYSCALL, &psx_syscall);
    put<OverlayUnknownDispatchFn>(OHC_UNKNOWN_DISPATCH, &psx_unknown_dispatch);
    put<OverlayRestoreStateEscapeFn>(OHC_RESTORE_STATE_ESCAPE, &psx_restore_state_escape);
    put_word(OHC_CALL_BAIL_WORD, &g_psx_call_bail);
    put_word(OHC_BAIL_FIRST_WORD, &g_psx_bail_first);
    put_word(OHC_BAIL_RESOLVED_WORD, &g_psx_bail_resolved);
    put<OverlayNativeBadEntryFn>(OHC_NATIVE_BAD_ENTRY, &psx_native_bad_entry);
    // The three load slots share one function type, so the compiler would accept word, half and
    // byte in the wrong order. The same holds below for the two stall slots and for the data and
    // control register pairs; there only the names guard the pairing.
    put<OverlayTimedLoadFn>(OHC_LOAD_WORD_SLOW, &psx_cyc_load_word_slow);
    put<OverlayTimedLoadFn>(OHC_LOAD_HALF_SLOW, &psx_cyc_load_half_slow);
    put<OverlayTimedLoadFn>(OHC_LOAD_BYTE, &psx_cyc_load_byte);
    put<OverlayLwc2ReadFn>(OHC_LWC2_READ, &psx_cyc_lwc2_read);
    put<OverlayIcacheFetchFn>(OHC_ICACHE_FETCH, &psx_icache_fetch_fn);
    put<OverlayMuldivSetFn>(OHC_MULDIV_SET, &psx_muldiv_set);
    put<OverlayStallFn>(OHC_MULDIV_STALL, &psx_muldiv_stall);
    put<OverlayMultLatencySFn>(OHC_MULT_LATENCY_S, &psx_mult_latency_s);
    put<OverlayMultLatencyUFn>(OHC_MULT_LATENCY_U, &psx_mult_latency_u);
    put<OverlayStallFn>(OHC_GTE_STALL, &psx_gte_stall);
    put<OverlayGteReadFn>(OHC_GTE_READ, &psx_gte_read);
    put<OverlaySliceBlockFn>(OHC_SLICE_BLOCK, &psx_slice_block_impl);
    put<OverlayGteRegReadFn>(OHC_GTE_READ_DATA, &gte_read_data);
    put<OverlayGteRegReadFn>(OHC_GTE_READ_CTRL, &gte_read_ctrl);
    put<OverlayGteRegWriteFn>(OHC_GTE_WRITE_DATA, &gte_write_data);
    put<OverlayGteRegWriteFn>(OHC_GTE_WRITE_CTRL, &gte_write_ctrl);
    put<OverlayRfeMarkEscapeFn>(OHC_RFE_MARK_ESCAPE, &psx_rfe_mark_escape);
    // The seam's pointer is copied as it is now, null included. A seam installed after this fill
    // reaches compiled code only through another fill.
    put<OverlayModFunctionEntryFn>(OHC_MOD_FUNCTION_ENTRY, psx::machine_mods_seams.psx_mod_function_entry);
    put_word(OHC_LAST_STORE_PC_WORD, &g_debug_last_store_pc);
    put<OverlayModInstructionFn>(OHC_MOD_INSTRUCTION, psx::machine_mods_seams.psx_mod_instruction);
    put<OverlayModMemoryAddressFn>(OHC_MOD_MEMORY_ADDRESS, psx::machine_mods_seams.psx_mod_memory_address);
    put<OverlayModFunctionEntryFn>(OHC_MOD_TRY_FUNCTION_REPLACEMENT,
                                   psx::machine_mods_seams.psx_mod_try_function_replacement);
    put<OverlayStepBoundaryEnabledFn>(OHC_STEP_BOUNDARY_ENABLED, &psx_cpu_step_boundary_enabled);
    put<OverlayStepBoundaryFn>(OHC_STEP_BOUNDARY_FN, &overlay_step_boundary);
    put<OverlayGameBreakFn>(OHC_GAME_BREAK, &psx_game_break);
    put<OverlayGameTextNativeOkFn>(OHC_GAME_TEXT_NATIVE_OK, &psx_game_text_native_ok);
    put<OverlayModImmediateSelectFn>(OHC_MOD_IMMEDIATE_SELECT, &psx_mod_immediate_select);
    put<OverlayGtePrecisionStoreWordFn>(OHC_GTE_PRECISION_STORE_WORD, &gte_precision_store_word);
    put<OverlayGteNclipExactSignFn>(OHC_GTE_NCLIP_EXACT_SIGN, &gte_nclip_exact_sign);
    // This slot holds a table of hooks, not a function. The table is const and put_word takes no
    // pointer to const, hence the cast; users of the slot must still treat it as read-only.
    s_callbacks.slot[OHC_PGXP_HOOKS] = const_cast<PgxpHookTable*>(&g_pgxp_hook_table);
    // The widescreen seams are also copied by value at fill time. Seven of these slots share
    // OverlayWsValueFn and three share OverlayWsPairFn, so a mix-up within either group still
    // builds.
    put<OverlayWsValueFn>(OHC_WS_BACKDROP_X, psx::codegen_enhance_seams.psx_ws_backdrop_x);
    put<OverlayWsMarginFn>(OHC_WS_X_MARGIN, psx::codegen_enhance_seams.psx_ws_x_margin);
    put<OverlayWsSpriteTagFn>(OHC_WS_SPRITE_TAG, psx::codegen_enhance_seams.psx_ws_sprite_tag);
    put<OverlayWsBackdropValueFn>(OHC_WS_BACKDROP_VALUE, psx::codegen_enhance_seams.psx_ws_backdrop_value);
    put<OverlayWsValueFn>(OHC_WS_PLAYER_X_BOUND, psx::codegen_enhance_seams.psx_ws_player_x_bound);
    put<OverlayWsValueFn>(OHC_WS_DEPTH_BOUND, psx::codegen_enhance_seams.psx_ws_depth_bound);
    put<OverlayWsValueFn>(OHC_WS_PLANE_NX, psx::codegen_enhance_seams.psx_ws_plane_nx);
    put<OverlayWsValueFn>(OHC_WS_XCLIP_BOUND, psx::codegen_enhance_seams.psx_ws_xclip_bound);
    put<OverlayWsPairFn>(OHC_WS_CULL_KEEP_RESULT, psx::codegen_enhance_seams.psx_ws_cull_keep_result);
    put<OverlayWsAspectConeResultFn>(OHC_WS_ASPECT_CONE_RESULT, psx::codegen_enhance_seams.psx_ws_aspect_cone_result);
    put<OverlayWsValueFn>(OHC_WS_ANGLE_WIDEN, psx::codegen_enhance_seams.psx_ws_angle_widen);
    put<OverlayWsValueFn>(OHC_WS_SCREEN_X_BOUND, psx::codegen_enhance_seams.psx_ws_screen_x_bound);
    put<OverlayWsPairFn>(OHC_WS_MASKED_REJECT, psx::codegen_enhance_seams.psx_ws_masked_reject);
    put<OverlayWsNclipBranchFn>(OHC_WS_NCLIP_BRANCH, psx::codegen_enhance_seams.psx_ws_nclip_branch);
    put<OverlayWsPairFn>(OHC_WS_CULL_SCALE, psx::codegen_enhance_seams.psx_ws_cull_scale);
    put<OverlayBltzLatchFn>(OHC_SOURCE_GPU_LATCH_BLTZ, &source_gpu_runtime_latch_bltz);
    put_word(OHC_POLL_SKIP_WORD, &g_poll_skip_ok);
    // Passed without an address-of: the slot gets the address of the first element, not of a
    // single word as with the flag above.
    put_word(OHC_STORE_WATCH_PAGES, g_dirty_ram_store_watch);
    put<OverlayDirectEnterFn>(OHC_DIRECT_ENTER, &overlay_direct_enter);
    put<OverlayDirectLeaveFn>(OHC_DIRECT_LEAVE, &overlay_direct_leave);
    put_word(OHC_STORE_WATCH_LINES, g_dirty_ram_store_watch_lines);
}

const OverlayHostCallbacks* host_callbacks() { return &s_callbacks; }

} // namespace overlay_internal

// Fills on every call, so seams changed since the last call are picked up. The address returned is
// the same each time.
extern "C" const OverlayHostCallbacks* overlay_loader_callbacks(void) {
    overlay_internal::fill_callbacks();
    return overlay_internal::host_callbacks();
}
