/* What the machine needs of the game enhancements (implemented in enhance/): text
 * translation's look at every guest function entry, and the widescreen answers the GTE's
 * projection asks. */
#ifndef VDZ_MACHINE_SEAMS_ENHANCE_H
#define VDZ_MACHINE_SEAMS_ENHANCE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Every dispatched guest function, from the function-entry record. */
PSX_EXPORT void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);
/* Widescreen: native 4:3 presentation held, precise NCLIP asked for. */
PSX_EXPORT int gpu_ws_present_native_43(void);
PSX_EXPORT int gpu_ws_precise_nclip_enabled(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The machine's calls into the enhancements; until enhance/ fills it (enhance/machine_seams.cpp),
 * no text translation looks at the calls and the picture is plain 4:3. */
struct EnhanceSeams {
    void (*text_xlate_on_dispatch)(CPUState* ctx, uint32_t pc);
    PSX_SEAM(gpu_ws_present_native_43);
    PSX_SEAM(gpu_ws_precise_nclip_enabled);
};
extern EnhanceSeams enhance_seams;
} // namespace psx
#endif

#endif
