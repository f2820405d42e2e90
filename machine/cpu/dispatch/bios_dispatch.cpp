#include "machine/cpu/dispatch/bios_dispatch.h"

#include "machine/cpu/trace/fntrace.h"

constinit psx::BiosEntries psx::bios_entries;

extern "C" {

void psx_dispatch(CPUState* ctx, uint32_t pc) {
    if (const auto dispatch = psx::bios_entries.dispatch) dispatch(ctx, pc);
}

void psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_pc) {
    // Every call passes here, whoever made it: the function-entry record sees them all.
    fntrace_record(ctx, pc);
    if (const auto dispatch_call = psx::bios_entries.dispatch_call) dispatch_call(ctx, pc, return_pc);
}

} // extern "C"
