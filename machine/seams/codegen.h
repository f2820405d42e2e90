/* What the machine needs of compiled-code hosting (implemented in codegen/): the active
 * BIOS backend's image (its entries: machine/cpu/dispatch/bios_dispatch.h), the overlay loader's
 * native candidates and write watch, the capture of code loaded at run time and the shadow
 * runs. */
#ifndef VDZ_MACHINE_SEAMS_CODEGEN_H
#define VDZ_MACHINE_SEAMS_CODEGEN_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* BIOS registry: the image behind the active backend. */
typedef struct PsxBiosImageInfo {
    uint32_t kbless_ram_lo;
    uint32_t kbless_ram_hi;
    uint32_t kbless_rom_off;
    uint32_t shell_entry_phys;
    uint32_t deliver_event_ret;
    uint32_t size;
    uint32_t crc32;
    uint32_t image_wordsum;
    const char* sha256;
    const char* image_id;
    uint32_t bundled;
} PsxBiosImageInfo;

typedef struct PsxBiosKernelBody {
    uint32_t entry_key;
    uint32_t start;
    uint32_t end;
} PsxBiosKernelBody;

/* CRC-32 of the SCPH-1001 image, the reference BIOS of this title. */
#define PSX_SCPH1001_CRC32 0x37157331u

/* The active backend's image and kernel ranges: defined with the machine's tables, written
 * by the BIOS registry (codegen/bios/) when a backend is activated. */
PSX_EXPORT extern PsxBiosImageInfo psx_bios_image;
PSX_EXPORT extern const PsxBiosKernelBody* psx_bios_kernel_bodies;
PSX_EXPORT extern uint32_t psx_bios_kernel_body_count;
PSX_EXPORT extern const uint32_t* psx_bios_kernel_patch_ranges;
PSX_EXPORT extern uint32_t psx_bios_kernel_patch_range_count;

/* Overlay loader. */
/* Flush of the running library's cycle accumulator; called before every guest store. The
 * loader sets it; it is defined with the machine's tables. */
PSX_EXPORT extern void (*g_overlay_flush_pending_cycles)(void);
/* The interpreter's entry for a call: runs a validated native translation of pc.
 * Returns 1 when native code ran. */
PSX_EXPORT int overlay_loader_call_native(CPUState* ctx, uint32_t pc);
/* The dispatcher's entry: 1 when native code ran for pc. */
PSX_EXPORT int overlay_loader_dispatch(CPUState* ctx, uint32_t pc);
/* Whether the loader is set up; until it is, no dispatch runs native code. */
PSX_EXPORT int overlay_loader_is_initialised(void);
/* Whether compiled code may run at all (a replay or netplay hold switches it off). */
PSX_EXPORT int overlay_loader_get_native_exec(void);
/* Whether compiled code runs pc's text now: native execution on, and the dispatch of pc just
 * made was not refused because its shard's PGXP-tracked copies are not bound yet. */
PSX_EXPORT int overlay_loader_native_owns_text(uint32_t pc);
/* Why the loader ran no compiled code, per dispatch: block 0 for physical PCs at or above
 * 0x10000, block 1 for the kernel window, 11 reasons each (the PC-table report). */
PSX_EXPORT void overlay_loader_get_miss_reasons(uint64_t* block0, uint64_t* block1);
PSX_EXPORT void overlay_loader_note_code_write(void);
PSX_EXPORT void overlay_loader_active_write_check(uint32_t address, uint32_t length);
/* RAM was restored: no candidate may keep the verdict of its last validation. */
PSX_EXPORT void overlay_loader_resync_validation_after_restore(void);

/* Capture of code the game loads at run time. */
/* A CD-ROM DMA is about to overwrite [address, address + length) of RAM. */
PSX_EXPORT void overlay_capture_before_dma(uint32_t address, uint32_t length);
/* A CD-ROM DMA wrote [address, address + length); host points at the bytes. */
PSX_EXPORT void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* host);

/* Native-versus-interpreter shadow runs. */
PSX_EXPORT void overlay_loader_shadow_scheduler_escape_fixup(void);
PSX_EXPORT void overlay_loader_shadow_escape_fixup(uint64_t epoch);
/* Nonzero when a shadow run must stop native code at a guest thread switch. */
PSX_EXPORT int overlay_loader_shadow_native_thread_switch_bail(void);
/* Nonzero while a native-versus-interpreter comparison runs (precise NCLIP stays out). */
PSX_EXPORT int psx_overlay_shadow_diff_active(void);

PSX_END_DECLS

#ifdef __cplusplus
/* C++ only: the BIOS modules compile this header as C with the toolchain's copy. */
#include "machine/seams/seam_entry.h"

namespace psx {
/* The machine's calls into compiled-code hosting, through this table rather than the names
 * so the machine links without it. codegen/machine_seams.cpp fills it at start-up and again
 * whenever a BIOS backend is activated, which a program of the static layers does before
 * it runs guest code. Until then no native code runs or watches its text, nothing is
 * captured and no shadow run is on. */
struct MachineCodegenSeams {
    PSX_SEAM(overlay_loader_call_native);
    PSX_SEAM(overlay_loader_dispatch);
    PSX_SEAM(overlay_loader_is_initialised);
    PSX_SEAM(overlay_loader_get_native_exec);
    PSX_SEAM(overlay_loader_native_owns_text);
    PSX_SEAM(overlay_loader_get_miss_reasons);
    PSX_SEAM(overlay_loader_note_code_write);
    PSX_SEAM(overlay_loader_active_write_check);
    PSX_SEAM(overlay_loader_resync_validation_after_restore);
    PSX_SEAM(overlay_capture_before_dma);
    PSX_SEAM(overlay_capture_on_dma);
    PSX_SEAM(overlay_loader_shadow_scheduler_escape_fixup);
    PSX_SEAM(overlay_loader_shadow_escape_fixup);
    PSX_SEAM(overlay_loader_shadow_native_thread_switch_bail);
    PSX_SEAM(psx_overlay_shadow_diff_active);
};
extern MachineCodegenSeams machine_codegen_seams;
} // namespace psx
#endif

#endif
