#include <csetjmp>
#include <cstring>

#include "codegen/bios/bios_module_abi.h"
#include "codegen/seams/debug.h"
#include "codegen/seams/mods.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

static_assert(sizeof(PsxBiosHleHookFn) == sizeof(PsxBiosHleHook), "the hook slot holds the runtime's hook");

extern "C" {

uint64_t g_dispatch_static_hits = 0;

void psx_bios_module_fill_callbacks(PsxBiosModuleCallbacks* cb) {
    if (!cb) return;
    std::memset(cb, 0, sizeof *cb);
    cb->size = PSX_BIOS_MODULE_CALLBACKS_SIZE;
    cb->arith_overflow = psx_arith_overflow;
    cb->break_trap = psx_break;
    cb->unaligned_access = psx_unaligned_access;
    cb->rfe_escape_check = psx_rfe_escape_check;
    cb->fallback = dirty_ram_dispatch;
    cb->ram_is_dirty = dirty_ram_is_dirty;
    cb->text_native_ok = dirty_ram_text_native_ok;
    cb->kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
    cb->game_address_in_text = psx_game_address_in_text;
    cb->is_game_started = fntrace_is_game_started;
    cb->fntrace_record = fntrace_record;
    cb->trace_dispatch = psx::codegen_debug_seams.debug_server_trace_dispatch;
    cb->log_probe = psx::codegen_debug_seams.debug_server_log_probe;
    cb->segment_miss_record_kind = psx_segment_miss_record_kind;
    cb->hle_hook = &g_psx_bios_hle_hook;
    cb->dispatch_depth = &g_psx_dispatch_depth;
    cb->dispatch_static_hits = &g_dispatch_static_hits;
    cb->current_func_addr = &g_debug_current_func_addr;
    cb->bail_flattened = &g_psx_bail_flattened;
    cb->ram_mask = &g_psx_ram_mask;
    cb->frame_count = &s_frame_count;
    cb->mod_guest_functions = psx::codegen_mods_seams.guest_functions;
    cb->mod_dispatch_guest_function = psx::codegen_mods_seams.psx_mod_dispatch_guest_function;
}

// Nothing can end the wait, so the run loop is told to leave instead of spinning there.
void psx_bios_halt_wait(void) {
    if (!g_sched_loop_active) return;
    g_sched_escape.code = 3;
    g_sched_escape.target_tcb = 0;
    g_sched_escape.resume_pc = 0;
    std::longjmp(g_scheduler_jmpbuf, 1);
}

} // extern "C"
