/* What motion blending and render-pass rates need of the mod runtime (implemented in
 * modrt/): guest memory as a plugin reaches it, and the resolved plan's option values. */
#ifndef VDZ_RENDER_GL_SEAMS_MOD_GUEST_H
#define VDZ_RENDER_GL_SEAMS_MOD_GUEST_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Guest loads, zero-extended. */
PSX_EXPORT uint32_t psx_mod_read_half(uint32_t address);
PSX_EXPORT uint32_t psx_mod_read_word(uint32_t address);
/* Stores through the host write path; dropped while host output is blocked. */
PSX_EXPORT void psx_mod_write_half(uint32_t address, uint32_t value);
PSX_EXPORT void psx_mod_write_word(uint32_t address, uint32_t value);

/* 1 with the option's value copied into buffer (NUL included) when the resolved plan gives
 * it a non-empty value that fits; else 0 with buffer emptied. */
PSX_EXPORT int psx_mod_option_value(const char* package, const char* feature, const char* option, char* buffer,
                                    size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answer: no value, the buffer emptied. */
int seam_no_option_value(const char* package, const char* feature, const char* option, char* buffer, size_t size);

/* The OpenGL renderer's guest access and option reads for mods, through this table rather
 * than the names so the renderer links without the mod runtime; modrt/render_gl_seams.cpp
 * fills it at start-up. Until then loads read zero, stores are dropped and no option has
 * a value. */
struct GlModGuestSeams {
    PSX_SEAM(psx_mod_read_half);
    PSX_SEAM(psx_mod_read_word);
    PSX_SEAM(psx_mod_write_half);
    PSX_SEAM(psx_mod_write_word);
    decltype(&::psx_mod_option_value) psx_mod_option_value = seam_no_option_value;
};
extern GlModGuestSeams gl_mod_guest_seams;
} // namespace psx
#endif

#endif
