// One voice's work per output sample: ADPCM block fetch and decode, pitch stepping,
// Gaussian interpolation, the ADSR envelope, and the volume sweeps; in both voice models.
#include <algorithm>
#include <array>
#include <cstring>

#include "devices/spu/spu_internal.h"

namespace psx::spu {

// The Gaussian interpolation table of the console's sound processor, as the public
// hardware documentation lists it. For every position p the four weights used
// together sum to 0x7F7F..0x7F81.
// clang-format off
const int16_t kGaussTable[512] = {
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001, -0x001,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001,
    0x0001, 0x0001, 0x0001, 0x0002, 0x0002, 0x0002, 0x0003, 0x0003,
    0x0003, 0x0004, 0x0004, 0x0005, 0x0005, 0x0006, 0x0007, 0x0007,
    0x0008, 0x0009, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E,
    0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0015, 0x0016, 0x0018,
    0x0019, 0x001B, 0x001C, 0x001E, 0x0020, 0x0021, 0x0023, 0x0025,
    0x0027, 0x0029, 0x002C, 0x002E, 0x0030, 0x0033, 0x0035, 0x0038,
    0x003A, 0x003D, 0x0040, 0x0043, 0x0046, 0x0049, 0x004D, 0x0050,
    0x0054, 0x0057, 0x005B, 0x005F, 0x0063, 0x0067, 0x006B, 0x006F,
    0x0074, 0x0078, 0x007D, 0x0082, 0x0087, 0x008C, 0x0091, 0x0096,
    0x009C, 0x00A1, 0x00A7, 0x00AD, 0x00B3, 0x00BA, 0x00C0, 0x00C7,
    0x00CD, 0x00D4, 0x00DB, 0x00E3, 0x00EA, 0x00F2, 0x00FA, 0x0101,
    0x010A, 0x0112, 0x011B, 0x0123, 0x012C, 0x0135, 0x013F, 0x0148,
    0x0152, 0x015C, 0x0166, 0x0171, 0x017B, 0x0186, 0x0191, 0x019C,
    0x01A8, 0x01B4, 0x01C0, 0x01CC, 0x01D9, 0x01E5, 0x01F2, 0x0200,
    0x020D, 0x021B, 0x0229, 0x0237, 0x0246, 0x0255, 0x0264, 0x0273,
    0x0283, 0x0293, 0x02A3, 0x02B4, 0x02C4, 0x02D6, 0x02E7, 0x02F9,
    0x030B, 0x031D, 0x0330, 0x0343, 0x0356, 0x036A, 0x037E, 0x0392,
    0x03A7, 0x03BC, 0x03D1, 0x03E7, 0x03FC, 0x0413, 0x042A, 0x0441,
    0x0458, 0x0470, 0x0488, 0x04A0, 0x04B9, 0x04D2, 0x04EC, 0x0506,
    0x0520, 0x053B, 0x0556, 0x0572, 0x058E, 0x05AA, 0x05C7, 0x05E4,
    0x0601, 0x061F, 0x063E, 0x065C, 0x067C, 0x069B, 0x06BB, 0x06DC,
    0x06FD, 0x071E, 0x0740, 0x0762, 0x0784, 0x07A7, 0x07CB, 0x07EF,
    0x0813, 0x0838, 0x085D, 0x0883, 0x08A9, 0x08D0, 0x08F7, 0x091E,
    0x0946, 0x096F, 0x0998, 0x09C1, 0x09EB, 0x0A16, 0x0A40, 0x0A6C,
    0x0A98, 0x0AC4, 0x0AF1, 0x0B1E, 0x0B4C, 0x0B7A, 0x0BA9, 0x0BD8,
    0x0C07, 0x0C38, 0x0C68, 0x0C99, 0x0CCB, 0x0CFD, 0x0D30, 0x0D63,
    0x0D97, 0x0DCB, 0x0E00, 0x0E35, 0x0E6B, 0x0EA1, 0x0ED7, 0x0F0F,
    0x0F46, 0x0F7F, 0x0FB7, 0x0FF1, 0x102A, 0x1065, 0x109F, 0x10DB,
    0x1116, 0x1153, 0x118F, 0x11CD, 0x120B, 0x1249, 0x1288, 0x12C7,
    0x1307, 0x1347, 0x1388, 0x13C9, 0x140B, 0x144D, 0x1490, 0x14D4,
    0x1517, 0x155C, 0x15A0, 0x15E6, 0x162C, 0x1672, 0x16B9, 0x1700,
    0x1747, 0x1790, 0x17D8, 0x1821, 0x186B, 0x18B5, 0x1900, 0x194B,
    0x1996, 0x19E2, 0x1A2E, 0x1A7B, 0x1AC8, 0x1B16, 0x1B64, 0x1BB3,
    0x1C02, 0x1C51, 0x1CA1, 0x1CF1, 0x1D42, 0x1D93, 0x1DE5, 0x1E37,
    0x1E89, 0x1EDC, 0x1F2F, 0x1F82, 0x1FD6, 0x202A, 0x207F, 0x20D4,
    0x2129, 0x217F, 0x21D5, 0x222C, 0x2282, 0x22DA, 0x2331, 0x2389,
    0x23E1, 0x2439, 0x2492, 0x24EB, 0x2545, 0x259E, 0x25F8, 0x2653,
    0x26AD, 0x2708, 0x2763, 0x27BE, 0x281A, 0x2876, 0x28D2, 0x292E,
    0x298B, 0x29E7, 0x2A44, 0x2AA1, 0x2AFF, 0x2B5C, 0x2BBA, 0x2C18,
    0x2C76, 0x2CD4, 0x2D33, 0x2D91, 0x2DF0, 0x2E4F, 0x2EAE, 0x2F0D,
    0x2F6C, 0x2FCC, 0x302B, 0x308B, 0x30EA, 0x314A, 0x31AA, 0x3209,
    0x3269, 0x32C9, 0x3329, 0x3389, 0x33E9, 0x3449, 0x34A9, 0x3509,
    0x3569, 0x35C9, 0x3629, 0x3689, 0x36E8, 0x3748, 0x37A8, 0x3807,
    0x3867, 0x38C6, 0x3926, 0x3985, 0x39E4, 0x3A43, 0x3AA2, 0x3B00,
    0x3B5F, 0x3BBD, 0x3C1B, 0x3C79, 0x3CD7, 0x3D35, 0x3D92, 0x3DEF,
    0x3E4C, 0x3EA9, 0x3F05, 0x3F62, 0x3FBD, 0x4019, 0x4074, 0x40D0,
    0x412A, 0x4185, 0x41DF, 0x4239, 0x4292, 0x42EB, 0x4344, 0x439C,
    0x43F4, 0x444C, 0x44A3, 0x44FA, 0x4550, 0x45A6, 0x45FC, 0x4651,
    0x46A6, 0x46FA, 0x474E, 0x47A1, 0x47F4, 0x4846, 0x4898, 0x48E9,
    0x493A, 0x498A, 0x49D9, 0x4A29, 0x4A77, 0x4AC5, 0x4B13, 0x4B5F,
    0x4BAC, 0x4BF7, 0x4C42, 0x4C8D, 0x4CD7, 0x4D20, 0x4D68, 0x4DB0,
    0x4DF7, 0x4E3E, 0x4E84, 0x4EC9, 0x4F0E, 0x4F52, 0x4F95, 0x4FD7,
    0x5019, 0x505A, 0x509A, 0x50DA, 0x5118, 0x5156, 0x5194, 0x51D0,
    0x520C, 0x5247, 0x5281, 0x52BA, 0x52F3, 0x532A, 0x5361, 0x5397,
    0x53CC, 0x5401, 0x5434, 0x5467, 0x5499, 0x54CA, 0x54FA, 0x5529,
    0x5558, 0x5585, 0x55B2, 0x55DE, 0x5609, 0x5632, 0x565B, 0x5684,
    0x56AB, 0x56D1, 0x56F6, 0x571B, 0x573E, 0x5761, 0x5782, 0x57A3,
    0x57C3, 0x57E2, 0x57FF, 0x581C, 0x5838, 0x5853, 0x586D, 0x5886,
    0x589E, 0x58B5, 0x58CB, 0x58E0, 0x58F4, 0x5907, 0x5919, 0x592A,
    0x593A, 0x5949, 0x5958, 0x5965, 0x5971, 0x597C, 0x5986, 0x598F,
    0x5997, 0x599E, 0x59A4, 0x59A9, 0x59AD, 0x59B0, 0x59B2, 0x59B3,
};
// clang-format on

namespace {

// Weights of the last sample and the one before it, in 64ths: filter 1 adds 60/64 of the last
// sample, filter 2 adds 115/64 of it less 52/64 of the one before.
constexpr int32_t kFilter[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};
// Read where a bank voice's block lies outside its bank: silent, loop end without repeat.
constexpr uint8_t kSilentBlock[16] = {0x00, 0x01};

// What a rate asks for: step is what a tick adds to the level, inc what a sample adds to the
// counter. An inc of 0x8000 ticks on every sample, 0x4000 on every second one.
struct Tick {
    int32_t step;
    uint32_t inc;
};

// Rate r (shift x 4 + step) of the default model: the linear step each way and the
// counter increment, worked out once.
struct RateEntry {
    int32_t up, down;
    uint32_t inc;
};
constexpr auto kRates = [] {
    std::array<RateEntry, 128> t{};
    for (uint32_t r = 0; r < 128; ++r) {
        const uint32_t shift = r >> 2, st = r & 3;
        // Fast rates (shift up to 11) tick on every sample and scale the step; slower ones keep
        // the small step and shrink inc. r 0 rises by 7 * 2048 = 14336 a sample; r 48 (shift 12)
        // rises by 7 every second sample.
        const int32_t scale = 1 << (shift < 11 ? 11 - shift : 0);
        t[r] = {(7 - (int32_t)st) * scale, (-8 + (int32_t)st) * scale,
                shift > 11 ? (0x8000u >> (shift - 11)) : 0x8000u};
    }
    return t;
}();

// inc 0 means the rate never advances.
inline Tick default_rate(uint32_t r, bool decreasing, bool exponential, int32_t level, bool frozen) {
    const RateEntry& e = kRates[r & 0x7F];
    Tick t{decreasing ? e.down : e.up, e.inc};
    if (exponential) {
        if (decreasing) {
            // Scaling by the level makes the fall exponential: -16384 at level 0x4000 becomes
            // -8192. The arithmetic shift rounds down, so a small positive level still gets a step
            // of at least -1 and can reach 0.
            t.step = (t.step * level) >> 15;
        } else if (level > 0x5FFF) {
            // Above 0x5FFF an exponential rise goes at a quarter of the speed, taken from the
            // step, from the counter, or half from each, so that no fraction is lost: r 36 goes
            // from 28 to 7 a sample, r 40 from 14 a sample to 7 every second, r 44 from 7 a sample
            // to 7 every fourth.
            if (r < 40)
                t.step >>= 2;
            else if (r >= 44)
                t.inc >>= 2;
            else {
                t.step >>= 1;
                t.inc = 0x4000;
            }
        }
    }
    // From shift 27 on, the table's increment is 0. Such a rate still creeps with inc 1, a tick
    // every 0x8000 samples, unless the caller asks for it to stand still.
    if (t.inc == 0) t.inc = frozen ? 0 : 1;
    return t;
}

// Advances the counter; true when it passed bit 15 and the level moves by the step.
bool counter_tick(uint32_t& counter, uint32_t inc) {
    counter += inc;
    if (counter < 0x8000) return false;
    counter = 0;
    return true;
}

inline void adsr_run_default(Voice& vc, uint16_t lo, uint16_t hi) {
    switch (vc.phase) {
        case kAttack: {
            // The peak is tested before the step, so the sample that reaches 0x7FFF still counts
            // as attack and the change to decay waits for the next call.
            if (vc.env != 0x7FFF) {
                const uint32_t r = (lo >> 8) & 0x7F;
                const Tick t = default_rate(r, false, lo & 0x8000, vc.env, r == 0x7F);
                if (t.inc && counter_tick(vc.env_counter, t.inc)) vc.env = std::min(vc.env + t.step, 0x7FFF);
                return;
            }
            vc.phase = kDecay; // and a decay step at once
            [[fallthrough]];
        }
        case kDecay: {
            const Tick t = default_rate(((lo >> 4) & 0xF) * 4, true, true, vc.env, false);
            if (!counter_tick(vc.env_counter, t.inc)) return;
            vc.env = std::max(vc.env + t.step, 0);
            // The threshold is in steps of 0x800: field 3 gives 0x2000. Field 15 gives 0x8000,
            // above the highest level, so the first decay tick already enters sustain.
            if (vc.env < ((lo & 0xF) + 1) * 0x800) vc.phase = kSustain;
            return;
        }
        case kSustain: {
            const uint32_t r = (hi >> 6) & 0x7F;
            const bool dec = hi & 0x4000;
            const Tick t = default_rate(r, dec, hi & 0x8000, vc.env, r == 0x7F);
            if (t.inc && counter_tick(vc.env_counter, t.inc)) vc.env = std::clamp(vc.env + t.step, 0, 0x7FFF);
            return;
        }
        case kRelease: {
            const uint32_t r = (hi & 0x1F) * 4;
            const Tick t = default_rate(r, true, hi & 0x20, vc.env, (hi & 0x1F) == 31);
            if (t.inc && counter_tick(vc.env_counter, t.inc)) vc.env = std::max(vc.env + t.step, 0);
            return;
        }
        default: return;
    }
}

// The source model's rate: shift rate5, step bits st, base as given.
Tick source_rate(uint32_t rate5, uint32_t st, int32_t base, bool exp_dec, bool exp_inc, int32_t level) {
    Tick t{base, 0x8000};
    if (rate5 < 12)
        t.step = base * (1 << (11 - rate5));
    else
        t.inc = rate5 - 11 < 16 ? 0x8000u >> (rate5 - 11) : 0;
    if (exp_dec) t.step = (t.step * level) >> 15;
    if (exp_inc && level > 0x5FFF) {
        if (rate5 < 10)
            t.step >>= 2;
        else if (rate5 == 10) {
            t.step >>= 1;
            t.inc = 0x4000;
        } else {
            t.inc >>= 2;
        }
    }
    if (t.inc == 0 && (st | rate5 * 4) != 0x7F) t.inc = 1;
    return t;
}

// Picks the phase's rate, then ticks once at the shared end. Unlike the default model's attack,
// the phase changes in the same call in which the level reaches its limit.
void adsr_run_source(Voice& vc, uint16_t lo, uint16_t hi, uint32_t sustain_level) {
    Tick t;
    bool increasing;
    switch (vc.phase) {
        case kAttack: {
            const uint32_t st = (lo >> 8) & 3;
            t = source_rate((lo >> 10) & 0x1F, st, 7 - (int32_t)st, false, lo & 0x8000, vc.env);
            increasing = true;
            break;
        }
        case kDecay:
            t = source_rate((lo >> 4) & 0xF, 0, -8, true, false, vc.env);
            increasing = false;
            break;
        case kSustain: {
            const uint32_t st = (hi >> 6) & 3;
            const bool dec = hi & 0x4000, exp = hi & 0x8000;
            t = source_rate((hi >> 8) & 0x1F, st, dec ? -8 + (int32_t)st : 7 - (int32_t)st, exp && dec, exp && !dec,
                            vc.env);
            increasing = !dec;
            break;
        }
        case kRelease:
            // Release has no step bits, so source_rate would see 31 * 4 = 0x7C, not 0x7F, and let
            // the level creep; leaving here keeps it still.
            if ((hi & 0x1F) == 31) return;
            t = source_rate(hi & 0x1F, 0, -8, hi & 0x20, false, vc.env);
            increasing = false;
            break;
        default: return;
    }
    if (!t.inc || !counter_tick(vc.env_counter, t.inc)) return;
    int32_t level = vc.env + t.step;
    level = increasing ? std::clamp(level, -32768, 32767) : std::max(level, 0);
    vc.env = level;
    if (vc.phase == kAttack && level > 0x7FFE)
        vc.phase = kDecay;
    else if (vc.phase == kDecay && level < (int32_t)(sustain_level + 1) * 0x800)
        vc.phase = kSustain;
}

// Where a voice's block comes from; sound RAM reads make the IRQ check.
const uint8_t* fetch_block(const Voice& vc, uint32_t addr) {
    if (vc.bank != 0) {
        const uint8_t* b = bank_block(vc.bank, addr);
        return b ? b : kSilentBlock;
    }
    // The check spans all 16 bytes of the block, since the decoder takes them in one go. The
    // returned pointer looks into live sound RAM, so addr must leave 16 bytes before its end.
    irq_check(addr, 16);
    return g_spu.ram + addr;
}

void decode_block_default(Voice& vc, const uint8_t* b) {
    // Shifts 13 to 15 count as 12, and a header of 0x50 or more falls back to filter 0: 0x4C is
    // filter 4 with shift 12, 0x5C is filter 0 with shift 12.
    const int shift = std::min(b[0] & 0xF, 12);
    const int filter = b[0] < 0x50 ? b[0] >> 4 : 0;
    const uint8_t* data = b + 2;
    if (filter == 0) {
        // No prediction: the samples do not depend on each other and never clamp.
        int16_t* out = vc.block();
        for (int k = 0; k < 14; ++k) {
            // Low nibble first. The nibble is placed in the top four bits, so the cast gives it
            // its sign before the shift: 9 becomes 0x9000 = -28672, and shift 4 makes it -1792.
            out[2 * k] = (int16_t)((int16_t)(data[k] << 12) >> shift);
            out[2 * k + 1] = (int16_t)((int16_t)((data[k] & 0xF0) << 8) >> shift);
        }
        vc.s1 = vc.block()[27];
        vc.s2 = vc.block()[26];
        return;
    }
    const int32_t f0 = kFilter[filter][0], f1 = kFilter[filter][1];
    int32_t s1 = vc.s1, s2 = vc.s2;
    int16_t out[28];
    for (int k = 0; k < 14; ++k) {
        const int32_t lo = (int16_t)(data[k] << 12) >> shift;
        const int32_t hi = (int16_t)((data[k] & 0xF0) << 8) >> shift;
        // 32 is half of 64, so the prediction is rounded to nearest. Adding 0x8000 and comparing
        // unsigned catches both ends of the 16-bit range in one test.
        int32_t a = lo + ((f0 * s1 + f1 * s2 + 32) >> 6);
        if ((uint32_t)(a + 0x8000) > 0xFFFF) [[unlikely]]
            a = clamp16(a); // a branch keeps the clamp off the chain
        // b predicts from a, so a has to be clamped before this line.
        int32_t b = hi + ((f0 * a + f1 * s1 + 32) >> 6);
        if ((uint32_t)(b + 0x8000) > 0xFFFF) [[unlikely]]
            b = clamp16(b);
        out[2 * k] = (int16_t)a;
        out[2 * k + 1] = (int16_t)b;
        s2 = a;
        s1 = b;
    }
    std::memcpy(vc.block(), out, sizeof out);
    vc.s1 = (int16_t)s1;
    vc.s2 = (int16_t)s2;
}

// Once per 28 samples at most: kept out of line so the per-sample step inlines.
[[gnu::noinline]] void block_fetch_default(int v, Voice& vc) {
    // These are the flags of the block fetched last time, so a loop end takes effect only after
    // its 28 samples. Bit 0 ends, bit 1 repeats; without bit 1 the envelope drops to 0, yet the
    // block at the repeat address is still fetched.
    if (vc.flags & 1) {
        vc.cur_addr = vc.repeat_addr;
        if (!(vc.flags & 2)) {
            vc.phase = kRelease;
            vc.env = 0;
            vc.env_counter = 0;
            if (vc.active) event_log(SPU_EVENT_END_STOP, v, vc.cur_addr);
        } else if (vc.active) {
            event_log(SPU_EVENT_END_LOOP, v, vc.cur_addr);
        }
    }
    uint32_t addr = vc.cur_addr & kRamMask;
    // Past the last whole block the address wraps to 0, so the 16-byte read stays within sound
    // RAM.
    if (addr > 0x7FFF0) addr = 0;
    const uint8_t* b = fetch_block(vc, addr);
    // Saves the last three samples of the old block as history before the decode overwrites them;
    // interpolation at index 0 reaches back to all three.
    std::memcpy(vc.window, vc.window + 28, 3 * sizeof vc.window[0]);
    decode_block_default(vc, b);
    const uint8_t flags = b[1];
    // Bit 2 marks the loop start. The register holds it in units of 8 bytes, 0x1000 as 0x200;
    // voices past the hardware ones are not mirrored there.
    if (flags & 4) {
        vc.repeat_addr = addr;
        if (v < kHwVoices) g_spu.regs[v * 8 + kRepeat] = (uint16_t)(addr / 8);
    }
    vc.flags = flags;
    vc.cur_addr = (addr + 16) & kRamMask;
    if (v < kHwVoices && (flags & 1)) g_spu.endx |= 1u << v;
    vc.sample_idx -= 28;
}

int32_t gauss(uint32_t counter, int32_t a, int32_t b, int32_t c, int32_t d) {
    // The top eight bits of the 12-bit fraction pick the weights, a being the oldest sample. At p
    // 0 they are 0x12C7, 0x59B3, 0x1307 and -1, which sum to 0x7F80: just under one, so the result
    // fits 16 bits.
    const uint32_t p = (counter >> 4) & 0xFF;
    const int32_t sum =
        kGaussTable[0xFF - p] * a + kGaussTable[0x1FF - p] * b + kGaussTable[0x100 + p] * c + kGaussTable[p] * d;
    return (int16_t)(sum >> 15);
}

bool noise_on(int v) { return (g_spu.block_non >> v) & 1; }
bool pmon_on(int v) { return v >= 1 && v < kHwVoices && ((g_spu.block_pmon >> v) & 1); }

// The source model reads sound RAM halfword by halfword; a bank voice reads the silent block.
uint16_t source_half(const Voice& vc, uint32_t addr) {
    if (vc.bank != 0) {
        const uint8_t* b = bank_block(vc.bank, addr & 0x7FFF0);
        if (!b) return (addr & 0xF) == 0 ? 0x0100 : 0;
        return (uint16_t)(b[addr & 0xE] | b[(addr & 0xE) + 1] << 8);
    }
    const uint32_t unit = g_spu.regs[kIrqAddr];
    // An IRQ address matches the exact halfword or the start of its block. Unit 0x200 is byte
    // 0x1000 and matches on every halfword of that block; unit 0x201 is 0x1008 and matches at that
    // halfword alone.
    if (unit * 8 == (addr & ~1u) || unit * 8 == (addr & ~0xFu)) irq_check_unit(unit);
    return ram_half(addr);
}

// Decodes one data halfword, four samples, per call. At a 16-byte boundary it first settles the
// previous block's flags and reads the new header, then steps past it so that the first data
// halfword follows in the same call.
void source_decode_four(int v, Voice& vc, SourceDecode& d) {
    if ((vc.cur_addr & 0xF) == 0) {
        if (vc.flags & 1) {
            g_spu.endx |= 1u << v;
            vc.cur_addr = vc.repeat_addr & kRamMask;
            if (!(vc.flags & 2)) {
                if (!noise_on(v)) {
                    vc.env = 0;
                    vc.phase = kRelease;
                }
                event_log(SPU_EVENT_END_STOP, v, vc.cur_addr);
            } else {
                event_log(SPU_EVENT_END_LOOP, v, vc.cur_addr);
            }
        }
        const uint16_t header = source_half(vc, vc.cur_addr);
        d.shift = header & 0xF;
        d.filter = (header >> 4) & 0xF;
        if (d.filter > 4) d.filter = 0;
        vc.flags = (uint8_t)(header >> 8);
        if ((vc.flags & 4) && !d.repeat_written) {
            vc.repeat_addr = vc.cur_addr & ~0xFu;
            g_spu.regs[v * 8 + kRepeat] = (uint16_t)(vc.repeat_addr / 8);
        }
        vc.cur_addr = (vc.cur_addr + 2) & kRamMask;
    }
    const uint16_t data = source_half(vc, vc.cur_addr);
    const int32_t f0 = kFilter[d.filter][0], f1 = kFilter[d.filter][1];
    for (int k = 0; k < 4; ++k) {
        const int nib = (data >> (4 * k)) & 0xF;
        int32_t s;
        // A shift up to 12 sign-extends the nibble and scales it: 9 is -7, and shift 4 gives -7 *
        // 256 = -1792. Larger shifts keep just the sign, as -128 or 0.
        if (d.shift <= 12)
            s = (int32_t)(int16_t)(nib << 12) >> 12 << (12 - d.shift);
        else
            s = (nib & 8) ? -128 : 0;
        // The two products are shifted separately and without rounding, so results can differ from
        // the default decoder: with both past samples 1 and filter 2 this adds 1 - 1 = 0, the
        // default (115 - 52 + 32) >> 6 = 1.
        s += (vc.s1 * f0 >> 6) + (vc.s2 * f1 >> 6);
        vc.s2 = vc.s1;
        vc.s1 = clamp16(s);
        d.ring[(d.wr + k) & 31] = vc.s1;
    }
    d.wr = (d.wr + 4) & 31;
    d.avail += 4;
    vc.cur_addr = (vc.cur_addr + 2) & kRamMask;
}

} // namespace

void sweep_step(Sweep& s, uint16_t reg, bool source) {
    if (!(reg & 0x8000)) {
        if (source) s.level = (int16_t)(reg * 2);
        return;
    }
    const bool exp = reg & 0x4000, dec = reg & 0x2000, neg = reg & 0x1000;
    if (!source) {
        // Works on the magnitude and puts the sign back at the end. A level of the opposite sign
        // clamps to 0, so the sweep starts from silence.
        int32_t mag = neg ? -s.level : s.level;
        mag = std::clamp(mag, 0, 0x7FFF);
        const uint32_t r = reg & 0x7F;
        const Tick t = default_rate(r, dec, exp, mag, r == 0x7F);
        if (!t.inc || !counter_tick(s.counter, t.inc)) return;
        const int32_t next = std::clamp(mag + t.step, 0, 0x7FFF);
        s.level = (int16_t)(neg ? -next : next);
        return;
    }
    const uint32_t st = reg & 3, rate5 = (reg >> 2) & 0x1F;
    const int32_t base = dec == neg ? 7 - (int32_t)st : -8 + (int32_t)st;
    const Tick t = source_rate(rate5, st, base, exp && dec, exp && !dec, s.level);
    if (!t.inc || !counter_tick(s.counter, t.inc)) return;
    int32_t next = s.level + t.step;
    if (!dec)
        next = std::clamp(next, -32768, 32767);
    else if (neg)
        next = std::clamp(next, -32768, 0);
    else
        next = std::clamp(next, 0, 32767);
    s.level = (int16_t)next;
}

template <bool kTap>
[[gnu::always_inline]] inline int16_t voice_step_default(int v, const uint16_t* regs, int32_t prev_out,
                                                         SpuShadowVoiceTap* tap) {
    Voice& vc = g_spu.voice[v];
    const uint16_t pitch = regs[kPitch];
    if constexpr (kTap) *tap = {};
    if (!voice_runs(v)) return 0;
    // Must precede any use of the window: the last step may have left the index at 28 to 31, and
    // taking off 28 brings it back to 0 to 3.
    if (vc.sample_idx > 27) block_fetch_default(v, vc);
    if constexpr (kTap) {
        if (vc.active) {
            const int16_t* b = vc.block();
            const int i = vc.sample_idx;
            tap->x[0] = b[i > 0 ? i - 1 : 0];
            tap->x[1] = b[i];
            tap->x[2] = b[std::min(i + 1, 27)];
            tap->x[3] = b[std::min(i + 2, 27)];
            tap->t = (float)vc.counter / 4096.0f;
            tap->env = (uint16_t)vc.env;
            tap->valid = 1;
        }
    }

    int32_t sample = 0;
    if (vc.active) {
        if (noise_on(v)) {
            sample = (int16_t)g_spu.noise;
        } else {
            const int16_t* x = vc.window + vc.sample_idx; // samples i-3 .. i
            sample = gauss(vc.counter, x[0], x[1], x[2], x[3]);
        }
    }
    // The level is 0..0x7FFF here, so the product stays inside 16 bits.
    const int16_t out = (int16_t)((vc.env * sample) >> 15);

    if (vc.active) {
        // Runs after the output was formed, so the sample uses the level from before this step. A
        // release that reaches 0 ends the voice.
        adsr_run_default(vc, regs[kAdsrLo], regs[kAdsrHi]);
        if (vc.phase == kRelease && vc.env == 0) vc.active = 0;
    }

    uint32_t step = pitch;
    // prev_out becomes a factor from 0 to just under 2: 0 leaves the pitch alone, 0x4000 turns
    // 0x1000 into 0x1800, and -0x8000 stops the advance.
    if (pmon_on(v)) step = (uint32_t)(((prev_out + 0x8000) * (int32_t)(int16_t)pitch) >> 15) & 0xFFFF;
    step = std::min<uint32_t>(step, 0x4000);
    vc.counter += step;
    vc.sample_idx += (int32_t)(vc.counter >> 12);
    vc.counter &= 0xFFF;
    return out;
}

uint64_t voices_at_work(int first, int last) {
    uint64_t work = 0;
    for (int v = first; v < last; ++v) {
        const uint16_t* regs = voice_regs(v);
        // A voice that is not running still counts while a volume is in sweep mode, since its
        // sweep must keep moving.
        if (voice_runs(v) || ((regs[kVolL] | regs[kVolR]) & 0x8000)) work |= 1ull << v;
    }
    return work;
}

template <bool kTap>
VoiceMix mix_voices_default(int first, int last, uint64_t eon, uint64_t work, SpuShadowFrame* tap) {
    VoiceMix m{};
    // Sums in locals: accumulating through the returned record costs a store and reload a voice.
    int32_t dry_l = 0, dry_r = 0, wet_l = 0, wet_r = 0;
    // A voice left out gives 0, which is what the next voice's pitch modulation then reads.
    int32_t prev = 0;
    int prev_v = first - 1;
    // Bits first to last - 1: 0 and 24 give 0xFFFFFF. Shifting a 64-bit value by 64 is undefined,
    // hence the separate case for last at 64.
    const uint64_t span = (last >= 64 ? ~0ull : (1ull << last) - 1) & ~((1ull << first) - 1);
    for (uint64_t left = work & span; left; left &= left - 1) {
        const int v = __builtin_ctzll(left);
        if (v != prev_v + 1) prev = 0;
        prev_v = v;
        const uint16_t* regs = voice_regs(v);
        // A voice's sweeps touch nothing the other voices read: stepping them here, just
        // before the voice, equals stepping all sweeps first.
        Sweep* sw = g_spu.voice_sweep[v];
        if (regs[kVolL] & 0x8000) sweep_step(sw[0], regs[kVolL], false);
        if (regs[kVolR] & 0x8000) sweep_step(sw[1], regs[kVolR], false);
        const int16_t o = voice_step_default<kTap>(v, regs, prev, kTap ? &tap->voice[v] : nullptr);
        prev = o;
        if (v == 1) m.out1 = o;
        if (v == 3) m.out3 = o;
        const int32_t vol_l = current_volume(regs[kVolL], sw[0]);
        const int32_t vol_r = current_volume(regs[kVolR], sw[1]);
        if constexpr (kTap) {
            tap->voice[v].vol_l = (int16_t)(vol_l / 2);
            tap->voice[v].vol_r = (int16_t)(vol_r / 2);
        }
        // Comes after the tap's volumes are written, so a silent voice still reports them.
        if (!o) continue;
        const int32_t l = (vol_l * o) >> 15;
        const int32_t r = (vol_r * o) >> 15;
        dry_l += l;
        dry_r += r;
        if ((eon >> v) & 1) {
            wet_l += l;
            wet_r += r;
        }
    }
    m.dry[0] = dry_l;
    m.dry[1] = dry_r;
    m.wet[0] = wet_l;
    m.wet[1] = wet_r;
    return m;
}
template VoiceMix mix_voices_default<false>(int, int, uint64_t, uint64_t, SpuShadowFrame*);
template VoiceMix mix_voices_default<true>(int, int, uint64_t, uint64_t, SpuShadowFrame*);

int16_t voice_step_source(int v, int32_t prev_out) {
    Voice& vc = g_spu.voice[v];
    SourceDecode& d = g_spu.src[v];
    // One output consumes at most four samples (0xFFF + 0x3FFF carries 4) and a decode adds four,
    // so one halfword per call keeps pace.
    if (d.avail < 11) {
        source_decode_four(v, vc, d);
    } else if (vc.bank == 0) {
        // A full ring reads nothing, but the halfword before the address still counts.
        const uint32_t unit = g_spu.regs[kIrqAddr];
        const uint32_t before = (vc.cur_addr - 2) & kRamMask;
        if ((unit * 8 == before || unit * 8 == (before & ~0xFu))) irq_check_unit(unit);
    }

    int32_t sample;
    if (noise_on(v)) {
        sample = (int16_t)g_spu.noise;
    } else {
        sample = gauss(vc.counter, d.ring[d.rd & 31], d.ring[(d.rd + 1) & 31], d.ring[(d.rd + 2) & 31],
                       d.ring[(d.rd + 3) & 31]);
    }
    // The envelope can be negative in this model: -32768 * -32768 >> 15 is 32768, one too many for
    // 16 bits, hence the clamp.
    const int16_t out = clamp16((vc.env * sample) >> 15);

    // During the start delay the output is still formed and the ring still fills, but envelope and
    // pitch stand still.
    if (g_spu.start_delay[v]) {
        --g_spu.start_delay[v];
        return out;
    }
    adsr_run_source(vc, voice_reg(v, kAdsrLo), voice_reg(v, kAdsrHi), voice_reg(v, kAdsrLo) & 0xF);
    const uint16_t pitch = voice_reg(v, kPitch);
    int32_t step = pitch;
    // prev_out adds or removes a share of the pitch: 0x4000 with pitch 0x1000 gives 0x1000 + 0x800
    // = 0x1800.
    if (pmon_on(v)) step = pitch + ((prev_out * (int32_t)(int16_t)pitch) >> 15);
    step = std::clamp(step, 0, 0x3FFF);
    vc.counter += (uint32_t)step;
    const uint32_t used = vc.counter >> 12;
    vc.counter &= 0xFFF;
    d.rd = (uint8_t)((d.rd + used) & 31);
    d.avail = (uint8_t)(d.avail - used);
    // Mirrors the read position, which keeps the index within the 0 to 31 that a snapshot accepts.
    vc.sample_idx = d.rd;
    return out;
}

} // namespace psx::spu
