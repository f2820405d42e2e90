/*
 * Tests the host output scope afresh on each call that would change the SPU, then passes the
 * arguments on unchanged and hands back the SPU's own result. Nothing is stored here, and limits
 * on bank, voice, slot and length are left to the SPU functions.
 */
#include "modrt/hooks/mod_spu.h"

#include "machine/seams/mods.h"

extern "C" {

int psx_mod_spu_sample_bank(uint32_t bank, const void* data, uint32_t length) {
    return psx_mod_host_output_scope() ? 0 : spu_register_sample_bank(bank, data, length);
}

uint32_t psx_mod_spu_sample_bank_epoch(void) { return spu_sample_bank_epoch(); }

int psx_mod_spu_bind_voice_bank(uint32_t voice, uint32_t bank) {
    return psx_mod_host_output_scope() ? 0 : spu_bind_next_voice_bank(voice, bank);
}

int psx_mod_spu_private_voice_play(uint32_t slot, uint32_t bank, const SpuPrivateVoiceParams* params, uint32_t mode) {
    return psx_mod_host_output_scope() ? 0 : spu_private_voice_play(slot, bank, params, mode);
}

// Returns nothing, so a caller cannot tell a refused stop from one that went through.
void psx_mod_spu_private_voice_stop(uint32_t slot_mask) {
    if (!psx_mod_host_output_scope()) spu_private_voice_stop(slot_mask);
}

int psx_mod_spu_private_voice_volume(uint32_t slot, uint16_t left, uint16_t right) {
    return psx_mod_host_output_scope() ? 0 : spu_private_voice_volume(slot, left, right);
}

uint32_t psx_mod_spu_private_voice_active(void) { return spu_private_voice_active(); }

} // extern "C"
