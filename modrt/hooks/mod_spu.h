/* The mod runtime's calls into the SPU's sample banks and private voices. While the mod
 * host is producing output (psx_mod_host_output_scope) they refuse (0, or nothing for
 * stop) without touching the SPU; the epoch and the active mask answer regardless. */
#ifndef VDZ_MODRT_MOD_SPU_H
#define VDZ_MODRT_MOD_SPU_H

#include <stdint.h>

#include "devices/spu/spu.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_mod_spu_sample_bank(uint32_t bank, const void* data, uint32_t length);
PSX_EXPORT uint32_t psx_mod_spu_sample_bank_epoch(void);
PSX_EXPORT int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank);
PSX_EXPORT int psx_mod_spu_private_voice_play(uint32_t slot, uint32_t bank, const SpuPrivateVoiceParams* params,
                                              uint32_t mode);
PSX_EXPORT void psx_mod_spu_private_voice_stop(uint32_t slot_mask);
PSX_EXPORT int psx_mod_spu_private_voice_volume(uint32_t slot, uint16_t left, uint16_t right);
PSX_EXPORT uint32_t psx_mod_spu_private_voice_active(void);

PSX_END_DECLS

#endif
