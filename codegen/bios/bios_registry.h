/* BIOS backends: the native code of one BIOS image each. At most one is active;
 * every entry into guest code the runtime makes goes through its hooks. */
#ifndef VDZ_CODEGEN_BIOS_BIOS_REGISTRY_H
#define VDZ_CODEGEN_BIOS_BIOS_REGISTRY_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/codegen.h"

PSX_BEGIN_DECLS

typedef struct PsxBiosBackend {
    const PsxBiosImageInfo* image;
    void (*dispatch)(CPUState* ctx, uint32_t pc);
    void (*dispatch_call)(CPUState* ctx, uint32_t pc, uint32_t return_pc);
    const PsxBiosKernelBody* kernel_bodies;
    uint32_t kernel_body_count;
    const uint32_t* kernel_patch_ranges; /* [start, end) pairs */
    uint32_t kernel_patch_range_count;
    int (*is_entry)(uint32_t pc);
} PsxBiosBackend;

#define PSX_BIOS_REGISTRY_CAPACITY 8

PSX_EXPORT extern const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_CAPACITY];
PSX_EXPORT extern int psx_bios_registry_count;
PSX_EXPORT extern const PsxBiosBackend* const psx_bios_builtin_registry[];
PSX_EXPORT extern const int psx_bios_builtin_registry_count;
PSX_EXPORT extern const PsxBiosBackend* psx_bios_active;

PSX_EXPORT int psx_bios_register(const PsxBiosBackend* backend);
PSX_EXPORT int psx_bios_registry_seeded_count(void);
PSX_EXPORT const PsxBiosBackend* psx_bios_find(const char* image_id);
PSX_EXPORT const PsxBiosBackend* psx_bios_bundled(void);
PSX_EXPORT int psx_bios_has_selectable(void);
PSX_EXPORT int psx_bios_activate(const PsxBiosBackend* backend);

PSX_EXPORT int psx_bios_is_entry(uint32_t pc);

/* Whether a backend's dispatch_call of pc does nothing but hand pc and the return address to
 * the dirty-RAM dispatch, and again for each redirect until the return address (1), or may do
 * something of its own there (0). Compiled code calls its own library directly only while the
 * active backend's answer is 1; a backend that never said gets 0 for every pc. */
typedef int (*PsxBiosPlainCallFn)(uint32_t pc);
PSX_EXPORT void psx_bios_set_plain_call(const PsxBiosBackend* backend, PsxBiosPlainCallFn plain);
PSX_EXPORT int psx_bios_call_is_plain(uint32_t pc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Empties the registry and the active backend (tests only; the product never removes one).
 * The built-in table comes back on the next use only when seed_builtin is set. */
void bios_registry_reset_for_tests(bool seed_builtin = false);
/* Hands the machine the calls it makes into compiled-code hosting through its seam table
 * (activating a backend does). */
void codegen_fill_machine_seams();
} // namespace psx
#endif

#endif
