// The runtime's own declarations of every name in the ABI header, in one translation
// unit with it: C linkage makes any difference between the two a compile error, so
// what compiled code is built against cannot drift from what the runtime defines.
#include "codegen/abi/compiled_code_abi.h"

#include <cstddef>
#include <type_traits>

#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/memory/icache.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/clock/store_gate.h"
#include "machine/cpu/dispatch/block_gate.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/muldiv_stalls.h"
#include "machine/cpu/interpreter/timed_loads.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/cpu/trace/lockstep_compare.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/precise_slice.h"
#include "machine/kernel/syscalls.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/bus.h"
#include "machine/memory/data_shards.h"
#include "machine/dma/dma.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/mods.h"
#include "machine/seams/render.h"

// The data slots hold the addresses of words whose widths compiled code relies on.
static_assert(std::is_same_v<decltype(g_psx_call_bail), uint32_t>);
static_assert(std::is_same_v<decltype(g_psx_bail_first), uint64_t>);
static_assert(std::is_same_v<decltype(g_psx_bail_resolved), uint64_t>);
static_assert(std::is_same_v<decltype(g_debug_last_store_pc), uint32_t>);

// Compiled stores and block starts read the runtime's gate words by these bits.
static_assert(OVERLAY_STORE_BLOCK_LOCKSTEP == PSX_STORE_GATE_LOCKSTEP);
static_assert(OVERLAY_STORE_BLOCK_FLUSH_PENDING == PSX_STORE_GATE_FLUSH_PENDING);
static_assert(OVERLAY_BLOCK_GATE_LOCKSTEP_LEADER == PSX_BLOCK_GATE_LOCKSTEP_LEADER);
static_assert(OVERLAY_BLOCK_GATE_STEP_BOUNDARY == PSX_BLOCK_GATE_STEP_BOUNDARY);
// The rule sets compiled branches at widescreen sites pass (keep | masked reject, keep | NCLIP, all).
static_assert((kWsKeep | kWsMaskedReject) == 3 && (kWsKeep | kWsNclip) == 5 && kWsAllRules == 7);

// Slot 43's table is PGXP's own, read by compiled code through the ABI's view of it.
static_assert(sizeof(OverlayPgxpHooks) == sizeof(PgxpHookTable));
static_assert(offsetof(OverlayPgxpHooks, cop2) == offsetof(PgxpHookTable, cop2));
static_assert(std::is_same_v<OverlayPgxpAluFn, PgxpAluFn> && std::is_same_v<OverlayPgxpMuldivFn, PgxpMuldivFn>);

static_assert(sizeof(OverlayHostCallbacks) == OVERLAY_HOST_CALLBACK_SLOTS * sizeof(void*), "one pointer per slot");
static_assert(OHC_STORE_WATCH_LINES == OVERLAY_HOST_CALLBACK_SLOTS - 1, "the slot list fills the table");
