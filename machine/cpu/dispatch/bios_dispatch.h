/* Guest code entered through the active BIOS backend: psx_dispatch runs an entry (an
 * exception, a thread switch, a scheduler start), psx_dispatch_call a call with its return
 * address. The machine holds the backend's two entries, which the BIOS registry
 * (codegen/bios/) sets as it activates a backend, so the hottest call reaches the backend
 * without a table between; until one is active both calls do nothing. */
#ifndef VDZ_MACHINE_CPU_BIOS_DISPATCH_H
#define VDZ_MACHINE_CPU_BIOS_DISPATCH_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void psx_dispatch(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t return_pc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
struct BiosEntries {
    void (*dispatch)(CPUState* ctx, uint32_t pc) = nullptr;
    void (*dispatch_call)(CPUState* ctx, uint32_t pc, uint32_t return_pc) = nullptr;
};
extern BiosEntries bios_entries;
} // namespace psx
#endif

#endif
