/* What motion blending and render-pass rates need of the mod runtime (implemented in
 * modrt/): guest memory as a plugin reaches it, and the resolved plan's option values. */
#ifndef VDZ_RENDER_GL_SEAMS_MOD_GUEST_H
#define VDZ_RENDER_GL_SEAMS_MOD_GUEST_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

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

#endif
