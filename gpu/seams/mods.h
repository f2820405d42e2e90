/* What the GPU needs of the mod runtime (implemented in modrt/). */
#ifndef VDZ_GPU_SEAMS_MODS_H
#define VDZ_GPU_SEAMS_MODS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* The mod runtime's per-VBlank hooks; run before the VBlank interrupt is raised. */
PSX_EXPORT void mod_runtime_on_vblank(void);

/* The mod texture bank a 9-word shaded textured triangle (34h-37h) names when it lies in a
 * plugin's packet memory; 0 for none. */
PSX_EXPORT uint32_t mod_texture_packet_bank(uint32_t address, const uint32_t* words, int count);
/* The packet's precision trailer: three perspective weights and x0, y0, x1, y1, x2, y2;
 * 0 when it has none or it is out of range. */
PSX_EXPORT int mod_texture_packet_precision(uint32_t address, float* weights, float* coords);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's calls into the mod runtime, through this table rather than the names so the GPU
 * links without it; modrt/gpu_seams.cpp fills it at start-up. Until then no hook runs at
 * VBlank and no packet names a texture bank. */
struct GpuModsSeams {
    PSX_SEAM(mod_runtime_on_vblank);
    PSX_SEAM(mod_texture_packet_bank);
    PSX_SEAM(mod_texture_packet_precision);
};
extern GpuModsSeams gpu_mods_seams;
} // namespace psx
#endif

#endif
