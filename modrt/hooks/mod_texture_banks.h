/* Mod texture banks: 16-bit images a plugin defines by number (1..65535, 256 MiB in all)
 * that the OpenGL renderer draws instead of VRAM for textured triangles emitted from the
 * plugin's packet memory; the packet names its bank in colour bytes the console ignores,
 * and an optional "1PTH" trailer behind it carries sub-pixel positions and perspective
 * weights. What the GPU and the renderer ask lives in gpu/seams/mods.h and
 * render_gl/seams/mods.h. */
#ifndef VDZ_MODRT_MOD_TEXTURE_BANKS_H
#define VDZ_MODRT_MOD_TEXTURE_BANKS_H

#include <stdint.h>

#include "gpu/seams/mods.h"
#include "machine/exported.h"
#include "render_gl/seams/mods.h"

PSX_BEGIN_DECLS

/* Asked for a bank that is not defined yet; it may define it. */
typedef void (*PsxModTextureBankResolver)(uint32_t bank, int* width, int* height);

/* 1 when the bank now holds exactly these width x height pixels; a defined bank is never
 * replaced. */
PSX_EXPORT int psx_mod_define_texture_bank(uint32_t bank, uint32_t width, uint32_t height, const uint16_t* pixels);
/* Frees banks first .. first + count - 1 and the renderer's copies of them. */
PSX_EXPORT int psx_mod_forget_texture_bank_range(uint32_t first, uint32_t count);
PSX_EXPORT void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
/* At least 40 bytes from the GPU-DMA arena, recorded as one of 16 packet-memory regions. */
PSX_EXPORT uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);
/* Forgets every bank, region, the resolver and batching; 0 while that cannot happen now. */
PSX_EXPORT int mod_texture_banks_reset_session(void);
/* Start of a game session: a fresh one resets; otherwise everything stays. */
PSX_EXPORT int mod_texture_banks_begin_session(int fresh);

PSX_END_DECLS

#endif
