/* What the OpenGL renderer needs of the mod runtime (implemented in modrt/): the mod
 * texture banks that textured draws may read instead of VRAM. */
#ifndef VDZ_RENDER_GL_SEAMS_MODS_H
#define VDZ_RENDER_GL_SEAMS_MODS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Whether a semi-transparent draw from the selected bank may share a textured batch: only
 * with check-mask off, semi mode 0, 1 or 3, a bank selected and bank batching switched on. */
PSX_EXPORT int mod_texture_bank_batchable(int bank_selected, int check_mask, int semi_mode);
/* The bank's 16-bit pixels and size, or null (bank 0, missing outputs, no such bank). */
PSX_EXPORT const uint16_t* mod_texture_bank_pixels(uint32_t bank, int* width, int* height);
/* Switches texture-bank batching (default off). */
PSX_EXPORT void psx_mod_set_texture_bank_batching(int on);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The OpenGL renderer's calls into the mod texture banks, through this table rather than
 * the names so the renderer links without the mod runtime; modrt/render_gl_seams.cpp fills
 * it at start-up. Until then there is no bank. */
struct GlModsSeams {
    PSX_SEAM(mod_texture_bank_batchable);
    PSX_SEAM(mod_texture_bank_pixels);
};
extern GlModsSeams gl_mods_seams;
} // namespace psx
#endif

#endif
