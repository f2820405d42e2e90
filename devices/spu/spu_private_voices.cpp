// The mod runtime's 24 private voices (records 24..47): started, stopped and turned up
// or down directly, never seen by the guest's registers. The mix steps them after the
// hardware voices once the first one has played, always in the default voice model.
#include <cstring>

#include "devices/spu/spu_internal.h"

namespace psx::spu {

void private_voices_reset() {
    std::memset(g_spu.private_regs, 0, sizeof g_spu.private_regs);
    std::memset(g_spu.private_mode, 0, sizeof g_spu.private_mode);
    // Returns the mix to the 24 hardware voices until another private voice plays.
    g_spu.private_in_use = 0;
    for (int v = kHwVoices; v < kVoiceRecords; ++v) {
        g_spu.voice[v] = {};
        g_spu.voice_sweep[v][0] = g_spu.voice_sweep[v][1] = {};
    }
}

} // namespace psx::spu

using psx::spu::g_spu;
namespace spu = psx::spu;

extern "C" {

int spu_private_voice_play(uint32_t slot, uint32_t bank, const SpuPrivateVoiceParams* params, uint32_t mode) {
    // Bank 0 is sound RAM and is refused, as is an empty bank. Both checks come before the
    // catch-up, so a refused call changes nothing.
    if (slot >= (uint32_t)spu::kPrivateVoices || bank == 0 || bank >= spu::kBanks || !g_spu.bank_data[bank]) return 0;
    if (mode > 3 || !params) return 0;
    // The render so far belongs to the state before this voice starts.
    spu_catch_up();
    g_spu.private_in_use = 1;
    uint16_t* regs = g_spu.private_regs[slot];
    // Must follow the VoiceReg order, since the mix reads this block through voice_regs.
    const uint16_t block[8] = {params->vol_l,   params->vol_r,   params->pitch,  params->start,
                               params->adsr_lo, params->adsr_hi, params->unused, params->repeat};
    std::memcpy(regs, block, sizeof block);
    g_spu.private_mode[slot] = (uint8_t)mode;
    const int v = spu::kHwVoices + (int)slot;
    spu::Voice& vc = g_spu.voice[v];
    // A slot already playing is restarted from nothing, with its envelope at 0.
    vc = {};
    vc.active = 1;
    // Units of 8 bytes with the low bit cleared, so blocks start on 16 bytes: 0x201 gives 0x1000.
    vc.cur_addr = (uint32_t)(regs[spu::kStart] & 0xFFFE) * 8;
    vc.repeat_addr = (uint32_t)(regs[spu::kRepeat] & 0xFFFE) * 8;
    vc.bank = bank;
    // One past the last sample of a block, so a new block is due before anything plays.
    vc.sample_idx = 28;
    vc.phase = spu::kAttack;
    for (int side = 0; side < 2; ++side) {
        const uint16_t vol = regs[spu::kVolL + side];
        // A fixed volume is doubled to mixing scale; in sweep mode the old level stays as the
        // starting point.
        if (!(vol & 0x8000)) g_spu.voice_sweep[v][side].level = (int16_t)(vol * 2);
        g_spu.voice_sweep[v][side].counter = 0;
    }
    ++g_spu.key_on_count;
    spu::event_log(SPU_EVENT_KEYON, v, vc.cur_addr);
    return 1;
}

void spu_private_voice_stop(uint32_t slot_mask) {
    spu_catch_up();
    for (int b = 0; b < spu::kPrivateVoices; ++b) {
        if (!((slot_mask >> b) & 1)) continue;
        const int v = spu::kHwVoices + b;
        spu::Voice& vc = g_spu.voice[v];
        if (!vc.active) continue;
        spu::event_log(SPU_EVENT_KEYOFF, v, vc.cur_addr);
        // The voice is released, not cut: it stays active here, and spu_private_voice_active still
        // reports it.
        vc.phase = spu::kRelease;
        vc.env_counter = 0;
    }
}

int spu_private_voice_volume(uint32_t slot, uint16_t left, uint16_t right) {
    if (slot >= (uint32_t)spu::kPrivateVoices) return 0;
    // Frames already due are rendered with the old volume first.
    spu_catch_up();
    const int v = spu::kHwVoices + (int)slot;
    g_spu.private_regs[slot][spu::kVolL] = left;
    g_spu.private_regs[slot][spu::kVolR] = right;
    const uint16_t vol[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
        if (!(vol[side] & 0x8000)) g_spu.voice_sweep[v][side].level = (int16_t)(vol[side] * 2);
        g_spu.voice_sweep[v][side].counter = 0;
    }
    return 1;
}

// Does not catch up, so the mask is as of the last render.
uint32_t spu_private_voice_active(void) {
    uint32_t mask = 0;
    for (int b = 0; b < spu::kPrivateVoices; ++b)
        if (g_spu.voice[spu::kHwVoices + b].active) mask |= 1u << b;
    return mask;
}

} // extern "C"
