// The SPU's sound: frames rendered in blocks in step with guest time (one per 768
// cycles), the voices mixed with CD audio, noise and reverb, the capture buffers, the
// main volume, and the output ring the host drains.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_cd_input.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"
#include "machine/clock/guest_clock.h"

namespace psx::spu {
namespace {

// Asked once per spu_catch_up; while it returns true the frames are still rendered but do not
// enter the output ring.
SpuOutputGate s_gate = nullptr;
// Runs on each finished block ahead of the output trace and the ring, so both take what it leaves
// in the buffer.
SpuPcmOverlay s_overlay = nullptr;

// Reverb registers, halfword slots from 0x1F801DC0.
// clang-format off
enum Rv : uint32_t {
    // The order is the register layout: each value is the halfword offset that rv adds to
    // kReverbRegs, so inserting or moving a name shifts all that follow.
    dAPF1, dAPF2, vIIR, vCOMB1, vCOMB2, vCOMB3, vCOMB4, vWALL, vAPF1, vAPF2,
    mLSAME, mRSAME, mLCOMB1, mRCOMB1, mLCOMB2, mRCOMB2, dLSAME, dRSAME, mLDIFF, mRDIFF,
    mLCOMB3, mRCOMB3, mLCOMB4, mRCOMB4, dLDIFF, dRDIFF, mLAPF1, mRAPF1, mLAPF2, mRAPF2, vLIN, vRIN
};
// clang-format on
uint16_t rv(Rv r) { return g_spu.regs[(uint32_t)kReverbRegs + (uint32_t)r]; }
// Volumes are signed, so 0x8000 reads as -32768; address registers go through rv and stay
// unsigned.
int32_t vol(Rv r) { return (int16_t)rv(r); }
// Reverb terms run past 16 bits before they are clamped: products in 64 bits.
int32_t mul15(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 15); }
// Gives twice the scale of mul15, so the source model can add several terms and halve the sum
// once: 0x4000 by 0x4000 is 0x4000 here and 0x2000 in mul15.
int32_t mul14(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 14); }

// All capture areas share capture_pos, so the caller advances it only after the frame's last
// capture. The interrupt check comes before the store.
void capture(uint32_t area, int16_t value) {
    const uint32_t addr = area + g_spu.capture_pos;
    irq_check(addr, 2);
    ram_store_half(addr, (uint16_t)value);
}

// ---- default-model reverb ----

// The work area as one reverb step sees it: its registers and position do not move inside
// the step, so they are read once.
struct ReverbArea {
    uint32_t base;
    int32_t size;
    int32_t cur; // the position relative to base
    // The base register counts 8-byte units. Its largest value, 0xFFFF, gives 0x7FFF8, so size is
    // at least 8 and the remainders in addr never divide by zero. cur is negative when the base
    // was raised above the current position.
    ReverbArea() {
        base = (uint32_t)g_spu.regs[kReverbBase] * 8;
        size = (int32_t)(kRamBytes - base);
        cur = (int32_t)g_spu.reverb_cur - (int32_t)base;
    }
    // Wraps within the work area, not the whole RAM. With base 0x70000 (size 0x10000) and cur
    // 0xFFFE, register 1 gives 0x10006, which wraps to 6 and so to 0x70006. One subtraction or
    // addition covers the near cases; the remainder is for offsets further out.
    [[gnu::always_inline]] uint32_t addr(uint32_t reg, int32_t offset) const {
        int32_t rel = cur + (int32_t)reg * 8 + offset;
        if (rel >= size) rel = rel - size < size ? rel - size : rel % size;
        if (rel < 0) rel = rel + size >= 0 ? rel + size : rel % size + size;
        return (base + (uint32_t)rel) & ~1u;
    }
    [[gnu::always_inline]] int32_t read(uint32_t reg, int32_t offset = 0) const {
        const uint32_t a = addr(reg, offset);
        irq_check(a, 2);
        return (int16_t)ram_half(a);
    }
    // The address counts as an access for the interrupt even when reverb writes are disabled; only
    // the store is skipped.
    [[gnu::always_inline]] void write(uint32_t reg, int32_t value, bool enabled) const {
        const uint32_t a = addr(reg, 0);
        irq_check(a, 2);
        if (enabled) ram_store_half(a, (uint16_t)clamp16(value));
    }
};

// One half-rate step for both sides. The reflections are stored first, then the combs and first
// all-pass, then the second all-pass. Later reads can hit addresses stored earlier in the same
// step, so changing the order changes the sound.
void reverb_step(int32_t l, int32_t r, bool write) {
    const ReverbArea area;
    auto rev_read = [&area](uint32_t reg, int32_t offset = 0) { return area.read(reg, offset); };
    auto rev_write = [&area](uint32_t reg, int32_t value, bool enabled) { area.write(reg, value, enabled); };
    const int32_t lin = mul15(vol(vLIN), l), rin = mul15(vol(vRIN), r);
    const int32_t iir = vol(vIIR), wall = vol(vWALL);
    auto same = [&](Rv m, Rv d, int32_t in) {
        // The position advances one halfword per step, so the slot 2 bytes back holds what this
        // filter stored last time. The new value moves from it towards the input plus the wall
        // reflection, by the fraction vIIR: at 0 it stays at prev.
        const int32_t prev = rev_read(rv(m), -2);
        rev_write(rv(m), mul15(iir, in - prev + mul15(wall, rev_read(rv(d)))) + prev, write);
    };
    same(mLSAME, dLSAME, lin);
    same(mRSAME, dRSAME, rin);
    // The cross reflections: left input mixes with the right side's delayed tap, and right with
    // the left's.
    same(mLDIFF, dRDIFF, lin);
    same(mRDIFF, dLDIFF, rin);

    const int32_t d1 = (int32_t)rv(dAPF1) * 8, d2 = (int32_t)rv(dAPF2) * 8;
    int32_t first[2], a[2];
    const Rv comb[2][4] = {{mLCOMB1, mLCOMB2, mLCOMB3, mLCOMB4}, {mRCOMB1, mRCOMB2, mRCOMB3, mRCOMB4}};
    const Rv apf1[2] = {mLAPF1, mRAPF1}, apf2[2] = {mLAPF2, mRAPF2};
    for (int s = 0; s < 2; ++s) {
        int32_t acc = mul15(vol(vCOMB1), rev_read(rv(comb[s][0]))) + mul15(vol(vCOMB2), rev_read(rv(comb[s][1]))) +
                      mul15(vol(vCOMB3), rev_read(rv(comb[s][2]))) + mul15(vol(vCOMB4), rev_read(rv(comb[s][3]))) -
                      mul15(vol(vAPF1), rev_read(rv(apf1[s]), -d1));
        // The store clamps its own copy, and first keeps the same clamped value for the second
        // stage. The tap is then read again, so with dAPF1 at 0 and writes enabled it returns the
        // value just stored.
        rev_write(rv(apf1[s]), acc, write);
        first[s] = clamp16(acc);
        a[s] = rev_read(rv(apf1[s]), -d1);
    }
    const int32_t outvol[2] = {(int16_t)g_spu.regs[kReverbVolL], (int16_t)g_spu.regs[kReverbVolR]};
    for (int s = 0; s < 2; ++s) {
        int32_t second = mul15(vol(vAPF1), first[s]) - mul15(vol(vAPF2), rev_read(rv(apf2[s]), -d2)) + a[s];
        rev_write(rv(apf2[s]), second, write);
        second = clamp16(second);
        // This tap is also read after the store, for the same reason as in the first stage. The
        // reverb volume is applied last, so it does not feed back into the work area.
        const int32_t out = mul15(vol(vAPF2), second) + rev_read(rv(apf2[s]), -d2);
        g_spu.reverb_out[s] = mul15(clamp16(out), outvol[s]);
    }

    // Past the end of RAM the mask gives 0, and the comparison then moves the position to the
    // base: with base 0x70000, 0x7FFFE is followed by 0x70000. It also lifts a position left below
    // a raised base.
    g_spu.reverb_cur = (g_spu.reverb_cur + 2) & 0x7FFFE;
    if (g_spu.reverb_cur <= area.base) g_spu.reverb_cur = area.base;
}

// Runs the reverb on every second frame, fed with the mean of two inputs. Output is interpolated:
// if one step gives 100 and the next 200, the frames receive 100, 150, 200.
void reverb_default(const int32_t in[2], bool write, int32_t contribution[2]) {
    if (g_spu.reverb_toggle == 0) {
        g_spu.reverb_saved[0] = in[0];
        g_spu.reverb_saved[1] = in[1];
        g_spu.reverb_toggle = 1;
        contribution[0] = g_spu.reverb_out[0];
        contribution[1] = g_spu.reverb_out[1];
        return;
    }
    const int32_t prev[2] = {g_spu.reverb_out[0], g_spu.reverb_out[1]};
    reverb_step(clamp16((g_spu.reverb_saved[0] + in[0]) >> 1), clamp16((g_spu.reverb_saved[1] + in[1]) >> 1), write);
    g_spu.reverb_toggle = 0;
    contribution[0] = (prev[0] + g_spu.reverb_out[0]) >> 1;
    contribution[1] = (prev[1] + g_spu.reverb_out[1]) >> 1;
}

// ---- source-model reverb ----

// The published half-band resampling table of the console's reverb (even taps; the
// centre tap is 16384).
constexpr int32_t kHalfBand[20] = {-1,    2,     -10,  35,   -103, 266,  -616, 1332, -2960, 10246,
                                   10246, -2960, 1332, -616, 266,  -103, 35,   -10,  2,     -1};

// Works in halfword addresses, so a register unit is 4 and RAM is 0x40000 long. Beyond the end the
// base is added and the caller's mask folds the sum. With base register 0xE000, position 0x7FFFE
// and register 1: 0x40003 + 0x38000 = 0x78003, which masks to byte 0x70006.
uint32_t src_rvb_addr(uint32_t reg, int32_t offset) {
    int32_t h = ((int32_t)reg * 4 + offset) % 0x40000;
    if (h < 0) h += 0x40000;
    uint32_t hw = (uint32_t)h + g_spu.reverb_cur / 2;
    if (hw >= 0x40000) hw += (uint32_t)g_spu.regs[kReverbBase] * 4;
    return hw;
}
int32_t src_rvb_tap_load(uint32_t reg, int32_t offset = 0) {
    const uint32_t h = src_rvb_addr(reg, offset);
    irq_check_unit(h / 4);
    return (int16_t)ram_half((2 * h) & 0x7FFFE);
}
void src_rvb_tap_store(uint32_t reg, int32_t value, bool write) {
    const uint32_t h = src_rvb_addr(reg, 0);
    irq_check_unit(h / 4);
    if (write) ram_store_half((2 * h) & 0x7FFFE, (uint16_t)clamp16(value));
}

// Negating -0x8000 would leave the 16-bit range, so it saturates.
int32_t neg16(int32_t x) { return x == -0x8000 ? 0x7FFF : -x; }

// Runs one side completely, stores included, so the right side's reads can see what the left has
// just written. Sums are formed at mul14 scale, then halved and clamped.
int16_t src_core_side(int side, int32_t in, bool write) {
    const int32_t iir = vol(vIIR), wall = vol(vWALL);
    const int32_t vin = side ? vol(vRIN) : vol(vLIN);
    const Rv dsame = side ? dRSAME : dLSAME, ddiff_other = side ? dLDIFF : dRDIFF;
    const Rv msame = side ? mRSAME : mLSAME, mdiff = side ? mRDIFF : mLDIFF;
    const int32_t a = clamp16((mul14(in, vin) + mul14(src_rvb_tap_load(rv(dsame)), wall)) >> 1);
    const int32_t b = clamp16((mul14(in, vin) + mul14(src_rvb_tap_load(rv(ddiff_other)), wall)) >> 1);
    // Weights the old sample by 1 minus vIIR: with vIIR 0x4000, x = 1000 gives 1000, which the
    // halving after the sum makes 500. A vIIR of -0x8000 has its own negated form, where x =
    // -0x8000 must be caught because 32768 * 65536 does not fit in int32_t.
    auto w = [&](int32_t x) -> int32_t {
        if (iir == -0x8000) return x == -0x8000 ? 0 : (-x * 65536) >> 14;
        return (x * (0x8000 - iir)) >> 14;
    };
    // Both old samples are loaded before either store, so the first result cannot alter the second
    // within this step.
    const int32_t same = clamp16((mul14(a, iir) + w(src_rvb_tap_load(rv(msame), -1))) >> 1);
    const int32_t diff = clamp16((mul14(b, iir) + w(src_rvb_tap_load(rv(mdiff), -1))) >> 1);
    src_rvb_tap_store(rv(msame), same, write);
    src_rvb_tap_store(rv(mdiff), diff, write);

    const Rv c1 = side ? mRCOMB1 : mLCOMB1, c2 = side ? mRCOMB2 : mLCOMB2;
    const Rv c3 = side ? mRCOMB3 : mLCOMB3, c4 = side ? mRCOMB4 : mLCOMB4;
    const Rv ap1 = side ? mRAPF1 : mLAPF1, ap2 = side ? mRAPF2 : mLAPF2;
    // The difference may wrap at 16 bits without harm: 65536 units of 8 bytes are exactly the RAM
    // size, so 1 - 2 = 0xFFFF still means one unit back.
    const int32_t fa = src_rvb_tap_load((uint16_t)(rv(ap1) - rv(dAPF1)));
    const int32_t fb = src_rvb_tap_load((uint16_t)(rv(ap2) - rv(dAPF2)));
    const int32_t acc =
        clamp16((mul14(vol(vCOMB1), src_rvb_tap_load(rv(c1))) + mul14(vol(vCOMB2), src_rvb_tap_load(rv(c2))) +
                 mul14(vol(vCOMB3), src_rvb_tap_load(rv(c3))) + mul14(vol(vCOMB4), src_rvb_tap_load(rv(c4))) +
                 mul14(neg16(vol(vAPF1)), fa)) >>
                1);
    // Uses fa and fb as loaded above, before the stores below, so a zero all-pass distance reads
    // the previous contents.
    const int32_t mb = clamp16(fa + ((mul14(acc, vol(vAPF1)) + mul14(neg16(vol(vAPF2)), fb)) >> 1));
    src_rvb_tap_store(rv(ap1), acc, write);
    src_rvb_tap_store(rv(ap2), mb, write);
    return clamp16(fb + ((mb * vol(vAPF2)) >> 15));
}

// Resamples around the half-rate core. Inputs fill a 64-frame ring; each odd position filters them
// down, runs both sides and stores one result in a 32-entry ring, from which each frame's output
// is read or interpolated.
void reverb_source(const int32_t in[2], bool write, int32_t contribution[2]) {
    const uint32_t p = g_spu.rs_pos;
    g_spu.rs_in[0][p] = clamp16(in[0]);
    g_spu.rs_in[1][p] = clamp16(in[1]);
    if (p & 1) {
        for (int s = 0; s < 2; ++s) {
            // The window is the 39 inputs ending at p. The unsigned subtraction may go below zero,
            // but the mask still finds the slot: p = 1 gives 27. The taps and centre add up to
            // 32766, so the shift by 15 leaves a gain just under 1.
            int32_t acc = 16384 * g_spu.rs_in[s][(p - 38 + 19) & 63];
            for (int k = 0; k < 20; ++k) acc += kHalfBand[k] * g_spu.rs_in[s][(p - 38 + 2 * k) & 63];
            g_spu.rs_out[s][p / 2] = src_core_side(s, clamp16(acc >> 15), write);
        }
        // Moves only after both sides have run, since they share the position. The base is applied
        // when the position wraps to 0, so after a reset it climbs from 0 until the first wrap.
        g_spu.reverb_cur = (g_spu.reverb_cur + 2) & 0x7FFFE;
        if (g_spu.reverb_cur == 0) g_spu.reverb_cur = (uint32_t)g_spu.regs[kReverbBase] * 8;
    }
    const int32_t outvol[2] = {(int16_t)g_spu.regs[kReverbVolL], (int16_t)g_spu.regs[kReverbVolR]};
    for (int s = 0; s < 2; ++s) {
        int32_t out;
        if (!(p & 1)) {
            // Even frames take a stored result as it is, 10 slots behind the frame's own; odd
            // frames interpolate midway between that slot and the next, with the newest result as
            // the last tap. The 20 taps add up to 16382, hence the shift by 14.
            out = g_spu.rs_out[s][((p / 2) + 22) & 31];
        } else {
            int32_t acc = 0;
            for (int k = 0; k < 20; ++k) acc += kHalfBand[k] * g_spu.rs_out[s][((p / 2) + 13 + k) & 31];
            out = clamp16(acc >> 14);
        }
        contribution[s] = mul15(outvol[s], out);
    }
    g_spu.rs_pos = (uint8_t)((p + 1) & 63);
}

// Shifts the generator at most once per frame, when the timer falls below zero. The reload may be
// needed twice: at shift 15 it is 4 while the step can be 7, so a timer of 0 goes to -7, -3 and
// then 1.
void noise_step(uint16_t ctrl) {
    g_spu.noise_timer -= 4 + ((ctrl >> 8) & 3);
    if (g_spu.noise_timer >= 0) return;
    const uint16_t n = g_spu.noise;
    // The inverted feedback lets the register start from 0: the first bit shifted in is 1.
    const uint16_t bit = (1 ^ (n >> 15) ^ (n >> 12) ^ (n >> 11) ^ (n >> 10)) & 1;
    g_spu.noise = (uint16_t)((n << 1) | bit);
    g_spu.noise_timer += 0x20000 >> ((ctrl >> 10) & 0xF);
    if (g_spu.noise_timer < 0) g_spu.noise_timer += 0x20000 >> ((ctrl >> 10) & 0xF);
}

// A fixed volume in the default model has nothing to step.
inline void sweep_if_any(Sweep& sw, uint16_t reg, bool source) {
    if (source || (reg & 0x8000)) sweep_step(sw, reg, source);
}

// Decides once per block whether the voice loop runs. A dead block still mixes CD audio and lets
// the reverb ring out if the SPU is enabled.
bool block_live(uint16_t ctrl, int voices) {
    if (g_spu.source_model) return true;
    if (!(ctrl & 0x8000)) return false;
    for (int v = 0; v < voices; ++v)
        if (voice_runs(v)) return true;
    return false;
}

// Private voice modes as voice bits 24..47: bit 0 of a mode is noise, bit 1 reverb.
uint64_t private_mode_bits(int bit) {
    // Slot 3 with mode 2 gives bit 27 for reverb and nothing for noise.
    uint64_t bits = 0;
    for (int k = 0; k < kPrivateVoices; ++k)
        if ((g_spu.private_mode[k] >> bit) & 1) bits |= 1ull << (kHwVoices + k);
    return bits;
}

// A full ring gives up its oldest frame for each new one, so the newest audio is kept: pushing
// 2048 frames into a full ring drops 2048 and counts them. The index masks need kRingFrames to be
// a power of two.
void ring_push(const int16_t* frames, uint32_t n) {
    for (uint32_t f = 0; f < n; ++f) {
        if (g_spu.out_count == kRingFrames) {
            g_spu.out_read = (g_spu.out_read + 1) & (kRingFrames - 1);
            g_spu.out_count = kRingFrames - 1;
            ++g_spu.overflow_drops;
        }
        const uint32_t at = (g_spu.out_read + g_spu.out_count) & (kRingFrames - 1);
        g_spu.out[2 * at] = frames[2 * f];
        g_spu.out[2 * at + 1] = frames[2 * f + 1];
        ++g_spu.out_count;
    }
}

// The voices whose reverb bit is set (returned), and the noise and pitch-modulation bits
// the block's voices read; private voices take theirs from their modes.
uint64_t block_voice_bits() {
    State& s = g_spu;
    // Without the cast, a high halfword with bit 15 set would shift into the sign of an int and
    // spread over bits 32 and up, where private voices live.
    uint64_t eon = s.regs[kEonLo] | ((uint32_t)s.regs[kEonLo + 1] << 16);
    s.block_non = s.regs[kNonLo] | ((uint32_t)s.regs[kNonLo + 1] << 16);
    if (s.private_in_use) {
        eon |= private_mode_bits(1);
        s.block_non |= private_mode_bits(0);
    }
    s.block_pmon = s.regs[kPmonLo] | ((uint32_t)s.regs[kPmonLo + 1] << 16);
    return eon;
}

// One frame of the source model's hardware voices: every volume sweeps, voices 1 and 3 are
// captured as they come. Private voices keep the default model.
[[gnu::always_inline]] inline void mix_voices_source(int voices, uint64_t eon, uint64_t work, int32_t (&dry)[2],
                                                     int32_t (&wet)[2]) {
    State& s = g_spu;
    for (int v = 0; v < kHwVoices; ++v) {
        sweep_step(s.voice_sweep[v][0], voice_reg(v, kVolL), true);
        sweep_step(s.voice_sweep[v][1], voice_reg(v, kVolR), true);
    }
    // Each voice receives the output of the one before it, and voice 0 receives 0, so the voices
    // must run in ascending order.
    int32_t prev = 0;
    for (int v = 0; v < kHwVoices; ++v) {
        const int16_t o = voice_step_source(v, prev);
        prev = o;
        if (v == 1 || v == 3) capture(v == 1 ? 0x800 : 0xC00, o);
        const int32_t l = mul15(current_volume(voice_reg(v, kVolL), s.voice_sweep[v][0]), o);
        const int32_t r = mul15(current_volume(voice_reg(v, kVolR), s.voice_sweep[v][1]), o);
        dry[0] += l;
        dry[1] += r;
        if (eon & (1u << v)) {
            wet[0] += l;
            wet[1] += r;
        }
    }
    if (voices > kHwVoices) {
        const VoiceMix m = mix_voices_default<false>(kHwVoices, voices, eon, work, nullptr);
        for (int side = 0; side < 2; ++side) {
            dry[side] += m.dry[side];
            wet[side] += m.wet[side];
        }
    }
}

// CD audio joins the dry mix (and the wet one under control bit 2); then the frame's four
// capture halfwords: CD left and right, and in the default model voices 1 and 3.
[[gnu::always_inline]] inline void mix_cd_and_capture(uint16_t ctrl, const int32_t (&cd_vol)[2], int16_t out1,
                                                      int16_t out3, int32_t (&dry)[2], int32_t (&wet)[2]) {
    // The samples are popped even with CD audio off, and captured below as popped, before the CD
    // volume.
    State& s = g_spu;
    int16_t cd[2];
    cd_audio_pop(ctrl & 1, cd);
    if (ctrl & 1) {
        for (int side = 0; side < 2; ++side) {
            const int32_t c = mul15(cd[side], cd_vol[side]);
            dry[side] += c;
            if (ctrl & 4) wet[side] += c;
        }
    }
    capture(0x000, cd[0]);
    capture(0x400, cd[1]);
    if (!s.source_model) {
        capture(0x800, out1);
        capture(0xC00, out3);
    }
    // 512 halfwords per area, then back to its start.
    s.capture_pos = (s.capture_pos + 2) & 0x3FF;
}

// The source model keys voices off and on between frames; with the SPU off every voice is
// released and silent at once.
[[gnu::always_inline]] inline void source_key_events(bool enabled) {
    State& s = g_spu;
    // Key-offs go first, so key_on acts last on a voice present in both masks.
    key_off(s.pending_koff);
    key_on(s.pending_kon);
    s.pending_koff = s.pending_kon = 0;
    if (enabled) return;
    // Comes after the key events, so a voice keyed on while the SPU is off is silenced again at
    // once. Private voices are left alone.
    for (int v = 0; v < kHwVoices; ++v) {
        s.voice[v].phase = kRelease;
        s.voice[v].env = 0;
    }
}

} // namespace

// Renders n frames into block_buf; n must not exceed kBlockFrames, the size of both sample
// buffers. Control, volumes for CD and the voice bits are read once for the whole block.
void render_block(uint32_t n) {
    State& s = g_spu;
    const uint16_t ctrl = s.regs[kCtrl];
    s.regs[kStatus] = ctrl & 0x3F;
    const int voices = s.private_in_use ? kVoiceRecords : kHwVoices;
    const uint64_t eon = block_voice_bits();
    const int32_t cd_vol[2] = {(int16_t)s.regs[kCdVolL], (int16_t)s.regs[kCdVolR]};
    const bool enabled = ctrl & 0x8000;
    const bool live = block_live(ctrl, voices);
    const bool write_reverb = ctrl & 0x80;
    const bool shadow = spu_shadow_enabled();
    SpuShadowTapBuffer* taps = shadow ? spu_shadow_tap_buffer() : nullptr;

    if (shadow) {
        // Only the default model's voice loop records voices, and it records every voice it runs.
        shadow_prepare_taps(enabled && live && !s.source_model ? voices : 0);
    } else if (enabled && !live) {
        // An enabled block without voices sends silence to the voice trace here; a live one is
        // sent after the loop, once its sums exist. Four bytes are one stereo frame.
        std::memset(s.voice_sum, 0, n * 4);
        audio_trace_pcm(AUDIO_TAP_VOICE_MIX, s.voice_sum, (int32_t)n);
    }

    // The taps record every voice, silent or not.
    const uint64_t work = shadow ? ~0ull : voices_at_work(s.source_model ? kHwVoices : 0, voices);
    uint32_t block_peak = 0;
    for (uint32_t f = 0; f < n; ++f) {
        int16_t* frame = s.block_buf + 2 * f;
        // Read before the sweeps step, so a frame uses the level left by the previous one.
        int32_t main_vol[2];
        for (int side = 0; side < 2; ++side)
            main_vol[side] = current_volume(s.regs[kMainVolL + side], s.main_sweep[side]);

        // With the SPU off, the default model writes silence to the four capture areas and keeps
        // their position moving; CD input, noise and reverb stand still.
        if (!s.source_model && !enabled) {
            for (uint32_t area = 0; area < 0x1000; area += 0x400) capture(area, 0);
            s.capture_pos = (s.capture_pos + 2) & 0x3FF;
            frame[0] = frame[1] = 0;
            s.voice_sum[2 * f] = s.voice_sum[2 * f + 1] = 0;
        } else {
            sweep_if_any(s.main_sweep[0], s.regs[kMainVolL], s.source_model);
            sweep_if_any(s.main_sweep[1], s.regs[kMainVolR], s.source_model);
            int32_t dry[2] = {0, 0}, wet[2] = {0, 0};
            int16_t out1 = 0, out3 = 0;
            if (live) {
                if (!s.source_model) {
                    const VoiceMix m = shadow ? mix_voices_default<true>(0, voices, eon, work, &taps->frame[f])
                                              : mix_voices_default<false>(0, voices, eon, work, nullptr);
                    dry[0] = m.dry[0];
                    dry[1] = m.dry[1];
                    wet[0] = m.wet[0];
                    wet[1] = m.wet[1];
                    out1 = m.out1;
                    out3 = m.out3;
                } else {
                    mix_voices_source(voices, eon, work, dry, wet);
                }
            }
            // Muting comes after the voices have stepped, so they keep advancing unheard, and
            // before CD audio is added, so that stays audible.
            if (s.source_model && !(ctrl & 0x4000)) dry[0] = dry[1] = wet[0] = wet[1] = 0;
            // Taken before the CD joins, so the voice trace holds voices alone.
            s.voice_sum[2 * f] = clamp16(dry[0]);
            s.voice_sum[2 * f + 1] = clamp16(dry[1]);

            mix_cd_and_capture(ctrl, cd_vol, out1, out3, dry, wet);

            noise_step(ctrl);

            int32_t rev[2];
            if (s.source_model)
                reverb_source(wet, write_reverb, rev);
            else
                reverb_default(wet, write_reverb, rev);

            for (int side = 0; side < 2; ++side)
                frame[side] = clamp16(mul15(clamp16(dry[side] + rev[side]), main_vol[side]));

            if (s.source_model) source_key_events(enabled);
        }

        // Widened before abs, so -32768 becomes 32768 instead of overflowing 16 bits.
        const uint32_t m = (uint32_t)std::max(std::abs((int32_t)frame[0]), std::abs((int32_t)frame[1]));
        if (m) ++s.nonzero_frames;
        block_peak = std::max(block_peak, m);

        if (shadow) {
            SpuShadowFrame& t = taps->frame[f];
            // Halving brings a fixed volume back to register scale: 0x3FFF is mixed as 0x7FFE and
            // recorded as 0x3FFF.
            t.main_l = (int16_t)(main_vol[0] / 2);
            t.main_r = (int16_t)(main_vol[1] / 2);
            t.enabled = enabled;
        }
    }
    if (shadow) taps->count = n;

    if (enabled && live) audio_trace_pcm(AUDIO_TAP_VOICE_MIX, s.voice_sum, (int32_t)n);
    s.render_frames += n;
    s.last_peak = block_peak;
    s.peak = std::max(s.peak, block_peak);
    // The peaks above are measured before the shadow and overlay steps; the trace below gets the
    // buffer after both, as the ring does.
    spu_shadow_process(s.block_buf, (int32_t)n);
    if (s_overlay) s_overlay(s.block_buf, (int32_t)n);
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, s.block_buf, (int32_t)n);
}

// Leaves the gate and overlay installed. Setting origin to the current cycle keeps time before the
// reset from being rendered.
void mix_reset() {
    State& s = g_spu;
    s.out_count = s.out_read = 0;
    s.overflow_drops = 0;
    s.render_frames = s.nonzero_frames = 0;
    s.last_peak = s.peak = 0;
    s.reverb_cur = 0;
    s.reverb_toggle = 0;
    s.reverb_saved[0] = s.reverb_saved[1] = s.reverb_out[0] = s.reverb_out[1] = 0;
    s.rs_pos = 0;
    std::memset(s.rs_in, 0, sizeof s.rs_in);
    std::memset(s.rs_out, 0, sizeof s.rs_out);
    s.noise = 0;
    s.noise_timer = 0;
    s.capture_pos = 0;
    s.busy = false;
    s.origin = psx_get_cycle_count();
}

} // namespace psx::spu

using psx::spu::g_spu;
namespace spu = psx::spu;

extern "C" {

void spu_catch_up(void) {
    spu::State& s = g_spu;
    const uint64_t now = psx_get_cycle_count();
    // On the first call, or when the clock has gone backwards, there is no valid span to render,
    // so counting restarts from now.
    if (!s.origin || now < *s.origin) {
        s.origin = now;
        return;
    }
    // A nested call made while a block renders returns here with origin untouched by it, so later
    // time is picked up by the next call.
    if (now - *s.origin < spu::kCyclesPerFrame || s.busy) return;
    s.busy = true;
    // Leftover cycles stay owed: 2000 cycles give 2 frames, origin moves by 1536, and 464 count
    // towards the next call.
    uint64_t frames = (now - *s.origin) / spu::kCyclesPerFrame;
    *s.origin += frames * spu::kCyclesPerFrame;
    const bool queue = !(spu::s_gate && spu::s_gate());
    while (frames > 0) {
        // A long gap is split to fit the block buffer: 5000 frames become 2048, 2048 and 904.
        const uint32_t n = (uint32_t)std::min<uint64_t>(frames, spu::kBlockFrames);
        spu::render_block(n);
        if (queue) spu::ring_push(s.block_buf, n);
        frames -= n;
    }
    s.busy = false;
}

uint32_t spu_output_available(void) { return g_spu.out_count; }

// Returns the frames copied, which may be fewer than asked; out must hold two samples per frame.
// Indexes are left to spu_output_drop, after the copy.
uint32_t spu_output_pop(int16_t* out, uint32_t max_frames) {
    if (!out || max_frames == 0) return 0;
    const uint32_t n = std::min(max_frames, g_spu.out_count);
    for (uint32_t f = 0; f < n; ++f) {
        const uint32_t at = (g_spu.out_read + f) & (spu::kRingFrames - 1);
        out[2 * f] = g_spu.out[2 * at];
        out[2 * f + 1] = g_spu.out[2 * at + 1];
    }
    spu_output_drop(n);
    return n;
}

// Asking for more than is queued empties the ring.
void spu_output_drop(uint32_t frames) {
    const uint32_t n = std::min(frames, g_spu.out_count);
    g_spu.out_read = (g_spu.out_read + n) & (spu::kRingFrames - 1);
    g_spu.out_count -= n;
}

// Discards queued audio only; the drop counter and the render state stay.
void spu_output_flush(void) { g_spu.out_count = g_spu.out_read = 0; }

uint64_t spu_output_overflow_drops(void) { return g_spu.overflow_drops; }

void spu_set_output_gate(SpuOutputGate gate) { spu::s_gate = gate; }
void spu_set_pcm_overlay(SpuPcmOverlay overlay) { spu::s_overlay = overlay; }

} // extern "C"
