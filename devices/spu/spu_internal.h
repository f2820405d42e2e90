// The SPU's one state record and the calls its files make of each other: the register
// file and key handling (spu_registers.cpp), the voice pipeline (spu_voice.cpp), the
// mix, reverb and output ring (spu_mix.cpp), the mod sample banks (spu_sample_banks.cpp)
// and the private voices (spu_private_voices.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"

namespace psx::spu {

constexpr uint32_t kRamBytes = 0x80000;
constexpr uint32_t kRamMask = 0x7FFFF;
constexpr int kHwVoices = 24;
constexpr int kVoiceRecords = 48; // 24..47: private voices of the mod runtime
constexpr int kPrivateVoices = kVoiceRecords - kHwVoices;
constexpr uint32_t kBanks = 32; // 1..31; 0 is sound RAM
constexpr uint32_t kBlockFrames = 2048;
constexpr uint32_t kRingFrames = 16384;
constexpr uint32_t kCyclesPerFrame = 768;
constexpr uint32_t kEventCapacity = 1u << 20;

// Register file indexes (halfword slots from 0x1F801C00).
enum Reg : uint32_t {
    kMainVolL = 0x180 / 2,
    kMainVolR = 0x182 / 2,
    kReverbVolL = 0x184 / 2,
    kReverbVolR = 0x186 / 2,
    kPmonLo = 0x190 / 2,
    kNonLo = 0x194 / 2,
    kEonLo = 0x198 / 2,
    kReverbBase = 0x1A2 / 2,
    kIrqAddr = 0x1A4 / 2,
    kTransferAddr = 0x1A6 / 2,
    kCtrl = 0x1AA / 2,
    kStatus = 0x1AE / 2,
    kCdVolL = 0x1B0 / 2,
    kCdVolR = 0x1B2 / 2,
    kReverbRegs = 0x1C0 / 2,
};
// Voice register slots (halfwords from the voice's base).
enum VoiceReg : uint32_t { kVolL = 0, kVolR, kPitch, kStart, kAdsrLo, kAdsrHi, kEnvelope, kRepeat };

enum Phase : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

struct Voice {
    uint32_t active;
    uint32_t cur_addr;
    uint32_t repeat_addr;
    uint32_t bank;
    uint32_t next_bank;
    // 0..2: the last three samples of the previous block (the history), 3..30: the
    // current block's 28, so interpolation reads one window.
    int16_t window[31];
    int16_t* block() { return window + 3; }
    int32_t sample_idx;
    uint32_t counter; // pitch counter, 12-bit fraction
    int16_t s1, s2;
    uint8_t flags;
    int32_t env; // 0..0x7FFF (default model), signed (source model)
    uint32_t env_counter;
    uint8_t phase;
};

struct Sweep {
    int16_t level;
    uint32_t counter;
};

// The source model's per-voice decoder: a ring refilled four samples at a time.
struct SourceDecode {
    int16_t ring[32];
    uint8_t rd, wr, avail, shift, filter, repeat_written;
};

struct State {
    uint8_t ram[kRamBytes];
    uint16_t regs[256];
    Voice voice[kVoiceRecords];
    Sweep voice_sweep[kVoiceRecords][2];
    Sweep main_sweep[2];
    SourceDecode src[kHwVoices];
    uint8_t start_delay[kHwVoices];
    int32_t src_prev_out;
    // Taken once per block: registers only change between blocks. Bits 24..47 are the
    // private voices' modes.
    uint64_t block_non;
    uint32_t block_pmon;

    // Private voices: their register blocks, modes, and whether any ever played.
    uint16_t private_regs[kPrivateVoices][8];
    uint8_t private_mode[kPrivateVoices];
    uint32_t private_in_use;
    // Registered sample banks (owned by spu_sample_banks.cpp); null when empty.
    const uint8_t* bank_data[kBanks];
    uint32_t bank_len[kBanks];

    bool source_model;
    bool keyoff_1_11_9;

    uint32_t kon_copy, koff_copy;
    uint32_t pending_kon, pending_koff;
    uint32_t endx;
    uint32_t transfer_addr;
    uint8_t irq_flag;
    uint32_t key_on_count;

    uint16_t noise;
    int32_t noise_timer;
    uint32_t capture_pos;

    // Catch-up.
    bool busy;
    std::optional<uint64_t> origin; // cycle of the first frame not yet mixed
    int16_t block_buf[kBlockFrames * 2];
    int16_t voice_sum[kBlockFrames * 2];

    // Output ring.
    int16_t out[kRingFrames * 2];
    uint32_t out_count, out_read;
    uint64_t overflow_drops;

    // Default-model reverb (half rate).
    uint32_t reverb_cur;
    uint8_t reverb_toggle;
    int32_t reverb_saved[2];
    int32_t reverb_out[2];
    // Source-model reverb resamplers.
    uint8_t rs_pos;
    int16_t rs_in[2][64];
    int16_t rs_out[2][32];

    uint64_t render_frames, nonzero_frames;
    uint32_t last_peak, peak;
};

extern State g_spu;

// A voice's eight registers: the register file's, or a private voice's own block.
inline const uint16_t* voice_regs(int v) {
    return v < kHwVoices ? g_spu.regs + v * 8 : g_spu.private_regs[v - kHwVoices];
}
// Hardware voices only.
inline uint16_t voice_reg(int v, VoiceReg r) { return g_spu.regs[v * 8 + r]; }
inline int16_t clamp16(int32_t x) { return (int16_t)(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }
inline uint16_t ram_half(uint32_t addr) {
    addr &= kRamMask & ~1u;
    return (uint16_t)(g_spu.ram[addr] | (g_spu.ram[addr + 1] << 8));
}
inline void ram_store_half(uint32_t addr, uint16_t v) {
    addr &= kRamMask & ~1u;
    g_spu.ram[addr] = (uint8_t)v;
    g_spu.ram[addr + 1] = (uint8_t)(v >> 8);
}

// Registers and voices.
// The sound-RAM interrupt can fire: SPU and interrupt enabled, flag clear. Checked inline
// because most accesses happen while it cannot.
inline bool irq_armed() { return (g_spu.regs[kCtrl] & 0x8040) == 0x8040 && !g_spu.irq_flag; }
void irq_match(uint32_t addr, uint32_t bytes);
void irq_match_unit(uint32_t unit);
// An access of bytes addr..addr+bytes-1.
inline void irq_check(uint32_t addr, uint32_t bytes) {
    if (irq_armed()) irq_match(addr, bytes);
}
// An access matching one 8-byte unit exactly.
inline void irq_check_unit(uint32_t unit) {
    if (irq_armed()) irq_match_unit(unit);
}
void event_log(uint8_t kind, int voice, uint32_t addr);
void key_on(uint32_t mask);
void key_off(uint32_t mask);

// Voice pipeline.
extern const int16_t kGaussTable[512];
void sweep_step(Sweep& s, uint16_t reg, bool source);
int16_t voice_step_source(int v, int32_t prev_out);
// Steps the sweeps and voices 0..count-1 in the default model and sums the voices
// through their volumes.
struct VoiceMix {
    int32_t dry[2], wet[2];
    int16_t out1, out3; // the outputs of voices 1 and 3, for their capture areas
};
// Whether the default model steps voice v at all: playing, or (a hardware voice) decoding
// under a pitch or with a block still to fetch. Any other voice gives silence and stays as it is.
inline bool voice_runs(int v) {
    const Voice& vc = g_spu.voice[v];
    return vc.active || (v < kHwVoices && (voice_regs(v)[kPitch] != 0 || vc.sample_idx > 27));
}
// Voices first..last-1 whose bit is set in work; with kTap each voice's part of the frame is
// recorded for the shadow mix, so work must then hold every voice.
template <bool kTap>
VoiceMix mix_voices_default(int first, int last, uint64_t eon, uint64_t work, SpuShadowFrame* tap);
// The voices first..last-1 the default model has anything to do for in this block: those it
// steps (voice_runs) and those sweeping a volume. The others stay silent and unchanged until a
// register write or a key-on, neither of which comes inside a block.
uint64_t voices_at_work(int first, int last);
// Volume a voice mixes with now: the sweep level in sweep mode, else the register doubled.
inline int16_t current_volume(uint16_t reg, const Sweep& s) { return (reg & 0x8000) ? s.level : (int16_t)(reg * 2); }

// Sample banks: the 16-byte block at addr of a bank, or null outside it.
inline const uint8_t* bank_block(uint32_t bank, uint32_t addr) {
    if (bank >= kBanks || !g_spu.bank_data[bank] || addr + 16 > g_spu.bank_len[bank]) return nullptr;
    return g_spu.bank_data[bank] + addr;
}
// spu_init: frees every bank and advances the epoch.
void banks_reset();
// spu_init: private voices silent, blocks and modes cleared.
void private_voices_reset();

// Mixing.
void render_block(uint32_t frames);
void mix_reset();

} // namespace psx::spu
