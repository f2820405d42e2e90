// Commands are checked against a reference written here from the published GTE
// definition in plain 64-bit arithmetic, over tables of inputs that include
// saturating and 44-bit-overflowing values, plus hand-worked quirk cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine/gte/gte.h"

namespace {

// Bit 19 of a command word. Ref::Run copies it into sf, which makes sh() return 12, so results are
// scaled down from 12 fractional bits before they reach MAC and IR.
constexpr uint32_t kSf = 1u << 19;
// Bit 10 of a command word. It raises the lower IR bound from -32768 to 0 wherever Lim is passed
// lm.
constexpr uint32_t kLm = 1u << 10;

// Packs the MVMVA selectors: cv at bits 13-14, v at 15-16, mx at 17-18, with function code 0x12 in
// the low six bits. The selectors are not masked, so each must be 0 to 3 or it spills into its
// neighbour. For example, (0, 0, 2, true, false) gives 0x84012.
uint32_t mvmva_word(uint32_t mx, uint32_t v, uint32_t cv, bool sf, bool lm) {
    return 0x12u | mx << 17 | v << 15 | cv << 13 | (sf ? kSf : 0) | (lm ? kLm : 0);
}

// Starts every register at 0, so a test has to write only the inputs it depends on.
CPUState zeroed() {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    return s;
}

// ---------------------------------------------------------------- reference

struct Ref {
    // Registers are held sign- or zero-extended in 64 bits, so sums such as TR * 4096 plus three
    // 16-bit products are exact and overflow can be tested before anything is cut off.
    int64_t V[3][3];
    uint32_t RGBC;
    // Index 0 is the depth-cue factor; 1 to 3 are the vector components. The helpers therefore
    // count k from 1, while matrices, translations and Col count from 0, hence the many k - 1
    // indices.
    int64_t IR[4];
    int64_t MAC[4];
    uint32_t RGB[3];
    int64_t SX[3], SY[3];
    // A FIFO with the oldest entry at index 0, like RGB, SX and SY. Project pushes at the end and
    // Avsz reads it.
    int64_t SZ[4];
    int64_t OTZ;
    int64_t RT[3][3], TR[3], L[3][3], BK[3], LC[3][3], FC[3];
    int64_t OFX, OFY, H, DQA, DQB, ZSF3, ZSF4;
    // Run clears this and the helpers only OR bits in, so a bit raised by an early step or an
    // early vertex survives to the end of the command.
    uint32_t FLAG;
    bool sf, lm;

    // Shift applied between the accumulator and MAC. It reads sf, so Run has to set sf before any
    // helper is called.
    int sh() const { return sf ? 12 : 0; }

    // Accumulator stage k: flag beyond 44 bits, keep 44 bits.
    int64_t A(int k, int64_t x) {
        // The accumulator range is -2^43 to 2^43 - 1. For k = 1, 2, 3 a positive overflow sets bit
        // 30, 29, 28 and a negative one sets bit 27, 26, 25.
        const int64_t lim = int64_t(1) << 43;
        if (x >= lim) FLAG |= 1u << (31 - k);
        if (x < -lim) FLAG |= 1u << (28 - k);
        // Sign-extends the low 44 bits, so the next stage continues from the wrapped value: 2^43
        // comes back as -2^43. Returning x unchanged would alter which flags later stages raise.
        int64_t low = x & ((int64_t(1) << 44) - 1);
        return low >= lim ? low - 2 * lim : low;
    }
    // Clamps to the IR range and sets bit 24, 23 or 22 for k = 1, 2, 3. The bound choice is a
    // parameter rather than the lm member because DepthCue needs a signed clamp whatever the
    // command says.
    int64_t Lim(int k, int64_t x, bool lm_) {
        const int64_t lo = lm_ ? 0 : -32768;
        if (x < lo) {
            FLAG |= 1u << (25 - k);
            return lo;
        }
        if (x > 32767) {
            FLAG |= 1u << (25 - k);
            return 32767;
        }
        return x;
    }
    // Keeps the low 32 bits and reads them as signed, which is how an oversized result ends up in
    // a MAC register.
    static int64_t S32(int64_t x) { return (int32_t)(uint32_t)(uint64_t)x; }
    // The order matters: the 44-bit check sees the unshifted sum, and IR is clamped from the
    // truncated MAC, not from the sum. With sf clear, x = 0x80000000 becomes MAC = -2^31, so IR
    // clamps to -32768 rather than 32767.
    void SetMacIr(int k, int64_t x) {
        MAC[k] = S32(A(k, x) >> sh());
        IR[k] = Lim(k, MAC[k], lm);
    }
    // Only raises the 32-bit overflow flags; callers store MAC[0] themselves. Project also passes
    // its screen X and Y sums through here, and those are not written to MAC[0].
    void Mac0(int64_t x) {
        if (x > 0x7FFFFFFFll) FLAG |= 1u << 16;
        if (x < -0x80000000ll) FLAG |= 1u << 15;
    }
    // k is 0 for the low byte (red), 1 for green and 2 for blue.
    int64_t Col(int k) const { return (RGBC >> (8 * k)) & 0xFF; }
    // Turns MAC1-3 into a colour and appends it to the RGB FIFO. The top byte is copied from RGBC,
    // not from the entry being replaced.
    void PushColour() {
        uint32_t out = RGBC & 0xFF000000u;
        for (int k = 1; k <= 3; ++k) {
            // Drops four fraction bits, so MAC 0x155 gives 0x15. The shift keeps the sign, so a
            // MAC of -1 stays -1 and is flagged and clamped to 0 instead of passing as 0.
            int64_t c = MAC[k] >> 4;
            if (c < 0) {
                c = 0;
                FLAG |= 1u << (22 - k);
            }
            if (c > 255) {
                c = 255;
                FLAG |= 1u << (22 - k);
            }
            out |= (uint32_t)c << (8 * (k - 1));
        }
        RGB[0] = RGB[1];
        RGB[1] = RGB[2];
        RGB[2] = out;
    }
    void Finish() {
        // The mask covers bits 30-23 and 18-13. IR3 (22), the colour flags (21-19) and IR0 (12)
        // are left out, so a command that only raises those leaves bit 31 clear.
        if (FLAG & 0x7F87E000u) FLAG |= 0x80000000u;
    }

    // Writes L * V[vi] to MAC1-3 and IR1-3, where LightColour picks it up. One accumulator check
    // per row is enough: three products of 16-bit values stay far below 2^43.
    void LightTransform(int vi) {
        for (int k = 1; k <= 3; ++k)
            SetMacIr(k, L[k - 1][0] * V[vi][0] + L[k - 1][1] * V[vi][1] + L[k - 1][2] * V[vi][2]);
    }
    void LightColour() {
        // SetMacIr overwrites IR[k] on each pass, yet every row needs the original vector, so it
        // is copied first.
        const int64_t i1 = IR[1], i2 = IR[2], i3 = IR[3];
        for (int k = 1; k <= 3; ++k) {
            // Each partial sum is checked and wrapped separately. BK = 0x7FFFFFFF times 4096 is
            // only 4096 short of 2^43, so the first product can overflow even when a later one
            // would bring the total back into range.
            int64_t a = A(k, BK[k - 1] * 4096 + LC[k - 1][0] * i1);
            a = A(k, a + LC[k - 1][1] * i2);
            SetMacIr(k, a + LC[k - 1][2] * i3);
        }
    }
    // Multiplies the light in IR1-3 by the RGBC colour and pushes the result. With sf set, colour
    // 0x80 and light 0x1000 give 0x80 * 0x1000 * 16 >> 12 = 0x800, which PushColour turns back
    // into 0x80, so 0x1000 acts as 1.0.
    void ColourOutput() {
        for (int k = 1; k <= 3; ++k) {
            MAC[k] = S32((Col(k - 1) * IR[k] * 16) >> sh());
            IR[k] = Lim(k, MAC[k], lm);
        }
        PushColour();
    }
    // Moves base towards the far colour FC by the fraction IR0, leaving the result in MAC and IR;
    // the caller pushes the colour. With sf set, red 0x20 gives base 0x200000. FC 0xA0 makes the
    // difference -0x160, IR0 0x800 scales it to -0xB0000, and the sum 0x150000 shifts to 0x150,
    // pushed as 0x15.
    void DepthCue(const int64_t base[3]) {
        // The difference may be negative even when lm is set, so this clamp passes false; a bound
        // of 0 here would stop colours from darkening towards FC. All three differences are in IR
        // before the second loop replaces them.
        for (int k = 1; k <= 3; ++k) IR[k] = Lim(k, S32(A(k, FC[k - 1] * 4096 - base[k - 1]) >> sh()), false);
        for (int k = 1; k <= 3; ++k) SetMacIr(k, base[k - 1] + IR[0] * IR[k]);
    }
    void Dpcl() {
        int64_t base[3];
        // The products are taken before DepthCue, which overwrites IR1-3 with the differences to
        // the far colour.
        for (int k = 1; k <= 3; ++k) base[k - 1] = Col(k - 1) * IR[k] * 16;
        DepthCue(base);
        PushColour();
    }

    // Builds the 257 first-guess reciprocals used by Divide. Entry 0 is (1024 + 1) / 2 - 257 =
    // 255. Entry 256 works out as 256 - 257 = -1, which is why negative values are raised to 0.
    static std::vector<int64_t> UnrTable() {
        std::vector<int64_t> t(257);
        for (int i = 0; i <= 256; ++i) {
            int64_t v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
            t[i] = v < 0 ? 0 : v;
        }
        return t;
    }
    // Computes h / sz with 16 fraction bits using a table guess and a refinement step, so that
    // rounding errors match too. It expects sz in 0 to 0xFFFF and h no larger than 0xFFFF.
    static int64_t Divide(int64_t h, int64_t sz, bool* ovf) {
        static const std::vector<int64_t> table = UnrTable();
        *ovf = !(h < sz * 2);
        // This return also covers sz = 0, since h < 0 is false for any h. Without it the
        // normalising loop below would never find bit 15 set.
        if (*ovf) return 0x1FFFF;
        // Counts the shift that brings the top bit of sz to bit 15. Both operands are shifted
        // alike, so the ratio is unchanged.
        int z = 0;
        while (((sz << z) & 0x8000) == 0) ++z;
        const int64_t n = h << z;
        int64_t d = sz << z;
        // d lies in 0x8000 to 0xFFFF here, so the index runs from 0x40 >> 7 = 0 to 0x803F >> 7 =
        // 256, exactly the table's range.
        const int64_t u = table[(d - 0x7FC0) >> 7] + 0x101;
        // One Newton-Raphson step refines the guess. For h = 0x100 and sz = 0x200, z is 6, n is
        // 0x4000, d is 0x8000 and u is 0x200. This line gives 0x10000, the next 0x20000, and q
        // comes out as 0x8000, exactly one half.
        d = ((0x80 - d * u) >> 8) + 0x20000;
        d = (0x80 + d * u) >> 8;
        const int64_t q = (n * d + 0x8000) >> 16;
        return q > 0x1FFFF ? 0x1FFFF : q;
    }

    // Transforms vertex vi, pushes its depth, divides H by that depth and pushes the screen point.
    // The division uses the clamped depth, so SZ3 must be final before it. last enables the
    // depth-cue part.
    void Project(int vi, bool last) {
        int64_t sum[3];
        for (int k = 1; k <= 3; ++k) {
            int64_t a = A(k, TR[k - 1] * 4096 + RT[k - 1][0] * V[vi][0]);
            a = A(k, a + RT[k - 1][1] * V[vi][1]);
            // The last sum is stored unwrapped because the depth range test below looks at its
            // full width. MAC is unaffected, as the 32 bits it takes lie within the 44 that
            // wrapping would keep.
            sum[k - 1] = a + RT[k - 1][2] * V[vi][2];
            A(k, sum[k - 1]); // only the flags
            MAC[k] = S32(sum[k - 1] >> sh());
        }
        IR[1] = Lim(1, MAC[1], lm);
        IR[2] = Lim(2, MAC[2], lm);
        // Depth uses a fixed shift of 12, independent of sf. The IR3 flag is decided from this
        // value while the IR3 register is clamped from MAC3, so with sf clear or lm set the
        // register can clamp without a flag, or the flag can appear for a different reason than
        // the clamp.
        const int64_t z = sum[2] >> 12;
        if (z < -32768 || z > 32767) FLAG |= 1u << 22;
        const int64_t lo = lm ? 0 : -32768;
        IR[3] = MAC[3] < lo ? lo : MAC[3] > 32767 ? 32767 : MAC[3];
        int64_t sz3 = S32(z);
        if (sz3 < 0 || sz3 > 0xFFFF) {
            FLAG |= 1u << 18;
            sz3 = sz3 < 0 ? 0 : 0xFFFF;
        }
        // Drops the oldest depth. After three calls, SZ[0] holds what was in SZ[3] before the
        // command.
        SZ[0] = SZ[1];
        SZ[1] = SZ[2];
        SZ[2] = SZ[3];
        SZ[3] = sz3;
        bool ovf;
        const int64_t q = Divide(H, sz3, &ovf);
        if (ovf) FLAG |= 1u << 17;
        // Both sums are 16.16 fixed point and stay untruncated, so the screen clamp sees the true
        // side even when MAC0 overflow is flagged. IR1 = 0x40 and q = 0x8000 give 0x200000, which
        // is pixel 0x20.
        const int64_t x = IR[1] * q + OFX, y = IR[2] * q + OFY;
        Mac0(x);
        Mac0(y);
        int64_t sx = x >> 16, sy = y >> 16;
        // Screen coordinates are limited to -1024 to 1023, with bit 14 for X and bit 13 for Y.
        if (sx < -1024) {
            sx = -1024;
            FLAG |= 1u << 14;
        }
        if (sx > 1023) {
            sx = 1023;
            FLAG |= 1u << 14;
        }
        if (sy < -1024) {
            sy = -1024;
            FLAG |= 1u << 13;
        }
        if (sy > 1023) {
            sy = 1023;
            FLAG |= 1u << 13;
        }
        SX[0] = SX[1];
        SY[0] = SY[1];
        SX[1] = SX[2];
        SY[1] = SY[2];
        SX[2] = sx;
        SY[2] = sy;
        // RTPT passes true only for its third vertex, so MAC0, IR0 and the IR0 flag come from that
        // vertex's quotient.
        if (last) {
            const int64_t m0 = DQA * q + DQB;
            Mac0(m0);
            MAC[0] = S32(m0);
            // IR0 is clamped from the untruncated sum.
            int64_t ir0 = m0 >> 12;
            if (ir0 < 0) {
                ir0 = 0;
                FLAG |= 1u << 12;
            }
            // 4096 stands for 1.0 and is itself in range; only larger values raise bit 12.
            if (ir0 > 4096) {
                ir0 = 4096;
                FLAG |= 1u << 12;
            }
            IR[0] = ir0;
        }
    }

    // Executes one command on the decoded registers. The low six bits select the operation, sf and
    // lm are latched for the helpers, and Finish adds the summary bit once all flags are known.
    void Run(uint32_t cmd) {
        sf = (cmd >> 19) & 1;
        lm = (cmd >> 10) & 1;
        FLAG = 0;
        switch (cmd & 0x3F) {
            case 0x01: Project(0, true); break;
            case 0x30:
                Project(0, false);
                Project(1, false);
                Project(2, true);
                break;
            case 0x06: {
                // Cross product of two triangle edges, positive or negative by winding and 0 for
                // collinear points. (0,0), (16,0), (0,16) leaves only SX[1] * SY[2] = 0x100.
                const int64_t v =
                    SX[0] * SY[1] + SX[1] * SY[2] + SX[2] * SY[0] - SX[0] * SY[2] - SX[1] * SY[0] - SX[2] * SY[1];
                Mac0(v);
                MAC[0] = S32(v);
                break;
            }
            case 0x0C: {
                // The outer product uses the diagonal of RT as its second vector. All three
                // components are computed before IR is written, since each needs two of the old IR
                // values.
                const int64_t d1 = RT[0][0], d2 = RT[1][1], d3 = RT[2][2];
                const int64_t m1 = IR[3] * d2 - IR[2] * d3, m2 = IR[1] * d3 - IR[3] * d1, m3 = IR[2] * d1 - IR[1] * d2;
                MAC[1] = S32(m1 >> sh());
                MAC[2] = S32(m2 >> sh());
                MAC[3] = S32(m3 >> sh());
                for (int k = 1; k <= 3; ++k) IR[k] = Lim(k, MAC[k], lm);
                break;
            }
            case 0x28:
                for (int k = 1; k <= 3; ++k) {
                    MAC[k] = S32((IR[k] * IR[k]) >> sh());
                    IR[k] = Lim(k, MAC[k], lm);
                }
                break;
            case 0x12: Mvmva(cmd); break;
            case 0x10: {
                // Places each byte so that, with sf set, the shift by 12 and PushColour's shift by
                // 4 restore it: 0x80 becomes 0x800000, then 0x800, then 0x80.
                int64_t base[3] = {Col(0) << 16, Col(1) << 16, Col(2) << 16};
                DepthCue(base);
                PushColour();
                break;
            }
            case 0x2A:
                // Reading RGB[0] on every pass is deliberate: PushColour shifts the FIFO, so the
                // three passes see the three original entries in order, and afterwards the FIFO
                // holds their replacements in the same order.
                for (int pass = 0; pass < 3; ++pass) {
                    int64_t base[3];
                    for (int k = 0; k < 3; ++k) base[k] = (int64_t)((RGB[0] >> (8 * k)) & 0xFF) << 16;
                    DepthCue(base);
                    PushColour();
                }
                break;
            case 0x29: Dpcl(); break;
            case 0x11: {
                // Copies IR1-3 into base because DepthCue reuses those registers for its
                // differences.
                int64_t base[3] = {IR[1] * 4096, IR[2] * 4096, IR[3] * 4096};
                DepthCue(base);
                PushColour();
                break;
            }
            case 0x14:
                LightColour();
                Dpcl();
                break;
            case 0x1C:
                LightColour();
                ColourOutput();
                break;
            case 0x13:
                LightTransform(0);
                LightColour();
                Dpcl();
                break;
            case 0x16:
                // Each pass pushes one colour, so the results for V0, V1 and V2 end up in RGB[0],
                // RGB[1] and RGB[2].
                for (int i = 0; i < 3; ++i) {
                    LightTransform(i);
                    LightColour();
                    Dpcl();
                }
                break;
            case 0x1E:
                LightTransform(0);
                LightColour();
                // Pushes the light colour directly. RGBC contributes only its top byte here,
                // unlike the variants that go through ColourOutput or Dpcl.
                PushColour();
                break;
            case 0x20:
                for (int i = 0; i < 3; ++i) {
                    LightTransform(i);
                    LightColour();
                    PushColour();
                }
                break;
            case 0x1B:
                LightTransform(0);
                LightColour();
                ColourOutput();
                break;
            case 0x3F:
                for (int i = 0; i < 3; ++i) {
                    LightTransform(i);
                    LightColour();
                    ColourOutput();
                }
                break;
            case 0x2D: Avsz(ZSF3, SZ[1] + SZ[2] + SZ[3]); break;
            case 0x2E: Avsz(ZSF4, SZ[0] + SZ[1] + SZ[2] + SZ[3]); break;
            case 0x3D:
                for (int k = 1; k <= 3; ++k) {
                    MAC[k] = S32((IR[0] * IR[k]) >> sh());
                    IR[k] = Lim(k, MAC[k], lm);
                }
                PushColour();
                break;
            case 0x3E:
                for (int k = 1; k <= 3; ++k) {
                    // With sf set the old MAC is scaled by 4096 so that the common shift leaves it
                    // at its own scale: MAC 5, IR0 0x1000 and IR 3 give (5 * 4096 + 3 * 4096) >>
                    // 12 = 8.
                    MAC[k] = S32(((MAC[k] * (sf ? 4096 : 1)) + IR[0] * IR[k]) >> sh());
                    IR[k] = Lim(k, MAC[k], lm);
                }
                PushColour();
                break;
            // The failure is non-fatal, so Run still reaches Finish and the caller continues with
            // its comparison.
            default: ADD_FAILURE() << "no reference for " << cmd; break;
        }
        Finish();
    }
    // OTZ is taken from the full product, not from the truncated MAC0, so a product beyond 32 bits
    // still clamps to the correct end. ZSF 0x555 times a sum of 0x600 is 0x1FFE00, giving OTZ
    // 0x1FF.
    void Avsz(int64_t zsf, int64_t zsum) {
        const int64_t p = zsf * zsum;
        Mac0(p);
        MAC[0] = S32(p);
        int64_t o = p >> 12;
        if (o < 0) {
            o = 0;
            FLAG |= 1u << 18;
        }
        if (o > 0xFFFF) {
            o = 0xFFFF;
            FLAG |= 1u << 18;
        }
        OTZ = o;
    }
    void Mvmva(uint32_t cmd) {
        const uint32_t mx = (cmd >> 17) & 3, vi = (cmd >> 15) & 3, cv = (cmd >> 13) & 3;
        int64_t M[3][3];
        // Selector 3 names no stored matrix. Its first row comes from the red byte and IR0, the
        // second repeats RT13 and the third repeats RT22.
        if (mx == 3) {
            const int64_t r = RGBC & 0xFF;
            const int64_t rows[3][3] = {
                {-r * 16, r * 16, IR[0]}, {RT[0][2], RT[0][2], RT[0][2]}, {RT[1][1], RT[1][1], RT[1][1]}};
            std::memcpy(M, rows, sizeof M);
        } else {
            const int64_t(*src)[3] = mx == 0 ? RT : mx == 1 ? L : LC;
            std::memcpy(M, src, sizeof M);
        }
        int64_t v[3];
        // Selector 3 takes the vector from IR1-3. It must be copied out before the row loop,
        // because SetMacIr replaces IR as it goes.
        for (int i = 0; i < 3; ++i) v[i] = vi == 3 ? IR[i + 1] : V[vi][i];
        int64_t T[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) T[i] = cv == 0 ? TR[i] : cv == 1 ? BK[i] : cv == 2 ? FC[i] : 0;
        for (int k = 1; k <= 3; ++k) {
            // With the far colour selected, the translation and first column are evaluated for
            // their flags only. The result then starts afresh from the second column.
            if (cv == 2) {
                const int64_t first = A(k, T[k - 1] * 4096 + M[k - 1][0] * v[0]) >> sh();
                // This test uses the signed bounds even when lm is set, and nothing is stored in
                // IR, so Lim would not fit here.
                if (first < -32768 || first > 32767) FLAG |= 1u << (25 - k);
                int64_t a = A(k, M[k - 1][1] * v[1]);
                SetMacIr(k, a + M[k - 1][2] * v[2]);
            } else {
                int64_t a = A(k, T[k - 1] * 4096 + M[k - 1][0] * v[0]);
                a = A(k, a + M[k - 1][1] * v[1]);
                SetMacIr(k, a + M[k - 1][2] * v[2]);
            }
        }
    }
};

int64_t lo16(uint32_t w) { return (int16_t)(w & 0xFFFF); }
int64_t hi16(uint32_t w) { return (int16_t)(w >> 16); }

// Takes a snapshot of the registers through the public read functions. Call it before running the
// command on the same state, because the reference needs the inputs, not the results.
Ref decode(CPUState* s) {
    Ref r{};
    auto d = [&](unsigned i) { return gte_read_data(s, i); };
    auto c = [&](unsigned i) { return gte_read_ctrl(s, i); };
    for (int i = 0; i < 3; ++i) {
        r.V[i][0] = lo16(d(2 * i));
        r.V[i][1] = hi16(d(2 * i));
        r.V[i][2] = lo16(d(2 * i + 1));
    }
    r.RGBC = d(6);
    r.OTZ = d(7);
    for (int i = 0; i < 4; ++i) r.IR[i] = lo16(d(8 + i));
    for (int i = 0; i < 3; ++i) {
        r.SX[i] = lo16(d(12 + i));
        r.SY[i] = hi16(d(12 + i));
        r.RGB[i] = d(20 + i);
    }
    for (int i = 0; i < 4; ++i) {
        r.SZ[i] = d(16 + i) & 0xFFFF;
        r.MAC[i] = (int32_t)d(24 + i);
    }
    // Five control words hold nine 16-bit elements row by row, low half first. Element e[3], the
    // start of row 2, is therefore the high half of the second word, and the fifth word supplies
    // only its low half.
    auto matrix = [&](unsigned base, int64_t m[3][3]) {
        int64_t e[9];
        for (int i = 0; i < 4; ++i) {
            e[2 * i] = lo16(c(base + i));
            e[2 * i + 1] = hi16(c(base + i));
        }
        e[8] = lo16(c(base + 4));
        for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = e[i];
    };
    matrix(0, r.RT);
    matrix(8, r.L);
    matrix(16, r.LC);
    for (int i = 0; i < 3; ++i) {
        r.TR[i] = (int32_t)c(5 + i);
        r.BK[i] = (int32_t)c(13 + i);
        r.FC[i] = (int32_t)c(21 + i);
    }
    r.OFX = (int32_t)c(24);
    r.OFY = (int32_t)c(25);
    r.H = c(26) & 0xFFFF; // unsigned inside the GTE
    r.DQA = lo16(c(27));
    r.DQB = (int32_t)c(28);
    r.ZSF3 = lo16(c(29));
    r.ZSF4 = lo16(c(30));
    return r;
}

// Compares every register a command can change.
void expect_matches(CPUState* s, const Ref& r, const std::string& what) {
    SCOPED_TRACE(what);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((int32_t)gte_read_data(s, 24 + i), r.MAC[i]) << "MAC" << i;
        // The whole 32-bit read is compared with a signed value, so a negative IR must read back
        // sign-extended, not merely have matching low bits.
        EXPECT_EQ((int32_t)gte_read_data(s, 8 + i), r.IR[i]) << "IR" << i;
        EXPECT_EQ(gte_read_data(s, 16 + i), (uint32_t)r.SZ[i]) << "SZ" << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gte_read_data(s, 20 + i), r.RGB[i]) << "RGB" << i;
        EXPECT_EQ(lo16(gte_read_data(s, 12 + i)), r.SX[i]) << "SX" << i;
        EXPECT_EQ(hi16(gte_read_data(s, 12 + i)), r.SY[i]) << "SY" << i;
    }
    EXPECT_EQ(gte_read_data(s, 7), (uint32_t)r.OTZ) << "OTZ";
    EXPECT_EQ(gte_read_ctrl(s, 31), r.FLAG) << "FLAG";
}

// ---------------------------------------------------------------- input tables

struct Rng {
    // Xorshift state. It must not be 0, since zero would reproduce itself for ever; both seeds
    // used below are nonzero. Fixed seeds make a failing case number repeatable.
    uint64_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return (uint32_t)x;
    }
    // Mostly ordinary values, often the extremes that saturate or overflow.
    uint32_t word(int bits) {
        // Half of the draws are small values from -0x1000 to 0xFFF. The others are the largest and
        // smallest value of the given width, a full random word, and 0. bits must be from 1 to 32.
        switch (next() % 8) {
            case 0: return 0x7FFFFFFFu >> (32 - bits);
            case 1: return (uint32_t)(-(int64_t(1) << (bits - 1)));
            case 2: return next();
            case 3: return 0;
            default: {
                int32_t v = (int32_t)(next() % 0x2000) - 0x1000;
                return (uint32_t)v;
            }
        }
    }
    // The low half is masked because word() may return a negative number whose upper bits would
    // otherwise overwrite the high half.
    uint32_t half_pair() { return (word(16) & 0xFFFF) | word(16) << 16; }
};

// Fills the registers from g. Every write consumes draws, so adding, removing or reordering one
// changes all the cases that follow, and with them which flags the tables reach.
CPUState random_state(Rng& g) {
    CPUState s = zeroed();
    for (unsigned r : {0u, 2u, 4u}) gte_write_data(&s, r, g.half_pair());
    for (unsigned r : {1u, 3u, 5u}) gte_write_data(&s, r, g.word(16));
    gte_write_data(&s, 6, g.next());
    gte_write_data(&s, 7, g.next());
    // Half of the draws stay below 0x1400, which keeps IR0 around the usual 0 to 0x1000 blend
    // range and a little above it.
    gte_write_data(&s, 8, g.next() % 2 ? g.word(16) : g.next() % 0x1400);
    for (unsigned r = 9; r <= 11; ++r) gte_write_data(&s, r, g.word(16));
    const bool on_screen = g.next() % 2; // else anywhere in 16 bits, where NCLIP overflows
    for (unsigned r = 12; r <= 14; ++r)
        gte_write_data(
            &s, r, on_screen ? ((g.next() % 2048 - 1024) & 0xFFFF) | (g.next() % 2048 - 1024) << 16 : g.half_pair());
    for (unsigned r = 16; r <= 19; ++r) gte_write_data(&s, r, g.next() % 4 ? g.next() % 0x4000 : g.next());
    for (unsigned r = 20; r <= 27; ++r) gte_write_data(&s, r, g.next() % 2 ? g.word(32) : g.word(20));
    gte_write_data(&s, 30, g.next());
    for (unsigned r : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u, 16u, 17u, 18u, 19u}) gte_write_ctrl(&s, r, g.half_pair());
    for (unsigned r : {4u, 12u, 20u}) gte_write_ctrl(&s, r, g.word(16));
    // Translations and the background and far colours use the 32-bit extremes two times in three.
    // Once scaled by 4096 these sit at the edge of 44 bits and provide the accumulator overflows.
    for (unsigned r : {5u, 6u, 7u, 13u, 14u, 15u, 21u, 22u, 23u})
        gte_write_ctrl(&s, r, g.next() % 3 ? g.word(32) : g.word(16) * 16);
    gte_write_ctrl(&s, 24, g.word(32));
    gte_write_ctrl(&s, 25, g.word(32));
    // A small H often stays below twice the depth, so real divisions occur as well as saturated
    // ones.
    gte_write_ctrl(&s, 26, g.next() % 2 ? g.next() % 0x400 : g.next());
    gte_write_ctrl(&s, 27, g.word(16));
    gte_write_ctrl(&s, 28, g.word(32));
    gte_write_ctrl(&s, 29, g.word(16));
    gte_write_ctrl(&s, 30, g.word(16));
    gte_write_ctrl(&s, 31, g.next()); // a command must start from FLAG 0
    return s;
}

struct CommandCase {
    const char* name;
    uint32_t funct;
    uint32_t must_see_flags; // the table must reach these saturations/overflows
};

class GteCommandTable : public ::testing::TestWithParam<CommandCase> {};

// Runs each random state through the reference and the implementation, then compares registers.
// decode comes first because psx_hle_gte_execute modifies s. The flags seen are collected so that
// a table which no longer reaches the required extremes fails instead of passing quietly.
TEST_P(GteCommandTable, MatchesReferenceIncludingSaturationAndOverflow) {
    const CommandCase& cc = GetParam();
    Rng g{0x9E3779B97F4A7C15ull ^ cc.funct};
    uint32_t seen = 0;
    for (int i = 0; i < 400; ++i) {
        CPUState s = random_state(g);
        // Four consecutive cases cover every combination of sf and lm, so 400 cases give 100 of
        // each.
        const bool sf = i % 2, lm = (i / 2) % 2;
        const uint32_t cmd = cc.funct | (sf ? kSf : 0) | (lm ? kLm : 0);
        Ref r = decode(&s);
        r.Run(cmd);
        psx_hle_gte_execute(&s, cmd);
        expect_matches(&s, r, std::string(cc.name) + " case " + std::to_string(i));
        seen |= r.FLAG;
        // Stops at the first mismatch to keep the output readable. The flag check after the loop
        // still runs, and may then fail merely because fewer cases were seen.
        if (HasFailure()) break;
    }
    EXPECT_EQ(seen & cc.must_see_flags, cc.must_see_flags) << std::hex << seen;
}

// Groups of FLAG bits: IR1-3 saturation (24-22), colour saturation (21-19), accumulator overflow
// in both directions (30-25), its negative half (27-25), and MAC0 overflow (16-15).
constexpr uint32_t kIrSat = 0x7u << 22, kColSat = 0x7u << 19, kMacOv = 0x3Fu << 25, kMacNeg = 0x7u << 25,
                   kMac0Ov = 3u << 15;

// The masks list what each command must reach, not everything it may raise. For RTPS and RTPT,
// 0x3F << 12 adds divide overflow, screen X and Y saturation and the IR0 clamp to the MAC0 bits.
INSTANTIATE_TEST_SUITE_P(
    Gte, GteCommandTable,
    ::testing::Values(
        CommandCase{"RTPS", 0x01, kIrSat | kMacOv | kMac0Ov | (0x3Fu << 12)},
        CommandCase{"RTPT", 0x30, kIrSat | kMacOv | kMac0Ov | (0x3Fu << 12)},
        CommandCase{"NCLIP", 0x06, 0}, // overflow needs corner triangles: see the hand cases
        CommandCase{"OP", 0x0C, kIrSat},
        // Colour bases are non-negative, so only FC can leave 44 bits (downwards).
        CommandCase{"DPCS", 0x10, kIrSat | kColSat | kMacNeg}, CommandCase{"INTPL", 0x11, kIrSat | kColSat | kMacOv},
        CommandCase{"NCDS", 0x13, kIrSat | kColSat | kMacOv}, CommandCase{"CDP", 0x14, kIrSat | kColSat | kMacOv},
        CommandCase{"NCDT", 0x16, kIrSat | kColSat | kMacOv}, CommandCase{"NCCS", 0x1B, kIrSat | kColSat | kMacOv},
        CommandCase{"CC", 0x1C, kIrSat | kColSat | kMacOv}, CommandCase{"NCS", 0x1E, kIrSat | kColSat | kMacOv},
        CommandCase{"NCT", 0x20, kIrSat | kColSat | kMacOv}, CommandCase{"SQR", 0x28, kIrSat},
        CommandCase{"DPCL", 0x29, kIrSat | kColSat | kMacOv}, CommandCase{"DPCT", 0x2A, kIrSat | kColSat | kMacNeg},
        CommandCase{"AVSZ3", 0x2D, kMac0Ov | (1u << 18)}, CommandCase{"AVSZ4", 0x2E, kMac0Ov | (1u << 18)},
        CommandCase{"GPF", 0x3D, kIrSat | kColSat}, CommandCase{"GPL", 0x3E, kIrSat | kColSat},
        CommandCase{"NCCT", 0x3F, kIrSat | kColSat | kMacOv}),
    [](const auto& info) { return std::string(info.param.name); });

class GteMvmvaTable : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GteMvmvaTable, EveryMatrixVectorTranslationMatchesReference) {
    // The 64 parameter values enumerate all four matrices, vectors and translations, including the
    // reserved matrix and the zero translation.
    const uint32_t sel = GetParam(); // mx << 4 | v << 2 | cv
    const uint32_t mx = sel >> 4, v = (sel >> 2) & 3, cv = sel & 3;
    Rng g{0xC0FFEEull + sel * 7919};
    uint32_t seen = 0;
    for (int i = 0; i < 120; ++i) {
        CPUState s = random_state(g);
        const uint32_t cmd = mvmva_word(mx, v, cv, i % 2, (i / 2) % 2);
        Ref r = decode(&s);
        r.Run(cmd);
        psx_hle_gte_execute(&s, cmd);
        expect_matches(&s, r, "MVMVA case " + std::to_string(i));
        seen |= r.FLAG;
        if (HasFailure()) break;
    }
    // Asks for just one IR saturation bit. With cv = 3 there is no translation, and three 16-bit
    // products cannot leave 44 bits, so requiring accumulator overflow would fail for those
    // selectors.
    EXPECT_NE(seen & kIrSat, 0u);
}

INSTANTIATE_TEST_SUITE_P(Gte, GteMvmvaTable, ::testing::Range(0u, 64u));

// ---------------------------------------------------------------- hand-worked cases

struct Projection {
    // The cases below use positional braces, so the member order is part of their meaning. The
    // vertex has no defaults; the rest default to no translation, H = 0x100, no screen offset and
    // no depth cue.
    int16_t vx, vy, vz;
    int32_t trx = 0, try_ = 0, trz = 0;
    uint16_t h = 0x100;
    int32_t ofx = 0, ofy = 0;
    int16_t dqa = 0;
    int32_t dqb = 0;
};

// With 0x1000 as 1.0 on the diagonal, the transformed point is simply vertex plus translation,
// which keeps expected values easy to work out by hand.
CPUState projection_state(const Projection& p) {
    CPUState s = zeroed();
    gte_write_ctrl(&s, 0, 0x1000); // identity rotation
    gte_write_ctrl(&s, 2, 0x1000);
    gte_write_ctrl(&s, 4, 0x1000);
    gte_write_ctrl(&s, 5, (uint32_t)p.trx);
    gte_write_ctrl(&s, 6, (uint32_t)p.try_);
    gte_write_ctrl(&s, 7, (uint32_t)p.trz);
    gte_write_ctrl(&s, 24, (uint32_t)p.ofx);
    gte_write_ctrl(&s, 25, (uint32_t)p.ofy);
    gte_write_ctrl(&s, 26, p.h);
    // Going through uint16_t stops a negative value from filling the upper half of the register
    // word; the vertex components below need the same.
    gte_write_ctrl(&s, 27, (uint16_t)p.dqa);
    gte_write_ctrl(&s, 28, (uint32_t)p.dqb);
    gte_write_data(&s, 0, (uint16_t)p.vx | (uint32_t)(uint16_t)p.vy << 16);
    gte_write_data(&s, 1, (uint16_t)p.vz);
    return s;
}

// Most rows set DQA = 1 and DQB = 0, so MAC0 shows the raw quotient and IR0 is that quotient >>
// 12.
TEST(GteRtps, HandWorkedProjections) {
    const struct {
        const char* what;
        Projection p;
        uint32_t cmd;
        // flag is the complete FLAG word. In the 44-bit case, 0x7FFFFFFF * 4096 + 0x7FFF * 0x1000
        // passes 2^43 (bit 30) and wraps negative, so IR1 clamps to -0x8000 (bit 24) and SX to
        // -1024 (bit 14). With the summary bit that makes 0xC1004000.
        uint32_t sxy2, sz3, flag;
        int32_t ir1, ir3, mac0, ir0;
    } cases[] = {
        // z 0x200, H 0x100: q = 0x8000 (exactly 1/2), x 0x40 -> SX 0x20.
        {"plain", {0x40, -0x20, 0x200, 0, 0, 0, 0x100, 0, 0, 1, 0}, kSf, 0xFFF00020u, 0x200, 0, 0x40, 0x200, 0x8000, 8},
        {"SZ3 zero divides to the limit",
         {0, 0, 0, 0, 0, 0, 0x100, 0, 0, 1, 0},
         kSf,
         0,
         0,
         0x80020000u,
         0,
         0,
         0x1FFFF,
         0x1F},
        {"H = 2*SZ3 overflows",
         {0, 0, 0x80, 0, 0, 0, 0x100, 0, 0, 1, 0},
         kSf,
         0,
         0x80,
         0x80020000u,
         0,
         0x80,
         0x1FFFF,
         0x1F},
        {"just under 2*SZ3 divides", {0, 0, 0x81, 0, 0, 0, 0x100, 0, 0, 1, 0}, kSf, 0, 0x81, 0, 0, 0x81, 0x1FC08, 0x1F},
        {"off screen right",
         {0x7FFF, 0, 0x100, 0, 0, 0, 0x100, 0, 0, 1, 0},
         kSf,
         0x3FF,
         0x100,
         0x80004000u,
         0x7FFF,
         0x100,
         0x10000,
         0x10},
        {"off screen above",
         {0, -0x7FFF, 0x100, 0, 0, 0, 0x100, 0, 0, 1, 0},
         kSf,
         0xFC000000u,
         0x100,
         0x80002000u,
         0,
         0x100,
         0x10000,
         0x10},
        {"behind the eye", {0, 0, -5, 0, 0, 0, 0x100, 0, 0, 1, 0}, kSf, 0, 0, 0x80060000u, 0, -5, 0x1FFFF, 0x1F},
        // sum3 >> 12 = 0x100 fits, so no IR3 flag although MAC3 (unshifted) clamps.
        {"sf clear: IR3 clamps silently",
         {0, 0, 0x100, 0, 0, 0, 0x100, 0, 0, 1, 0},
         0,
         0,
         0x100,
         0,
         0,
         0x7FFF,
         0x10000,
         0x10},
        // sum3 >> 12 = 0x8000: flag 22 whatever sf says; SZ3 still fits.
        {"depth 0x8000 flags IR3",
         {0, 0, 0x4000, 0, 0, 0x4000, 0x100, 0, 0, 1, 0},
         0,
         0,
         0x8000,
         0x00400000u,
         0,
         0x7FFF,
         0x200,
         0},
        // lm clamps IR3 of a negative depth to 0 but the depth fits 16 bits.
        {"lm clamps negative IR3 silently",
         {0, 0, -5, 0, 0, 0, 0x100, 0, 0, 1, 0},
         kSf | kLm,
         0,
         0,
         0x80060000u,
         0,
         0,
         0x1FFFF,
         0x1F},
        {"IR0 saturates at 0x1000",
         {0, 0, 0x100, 0, 0, 0, 0x80, 0, 0, 0, 0x2000000},
         kSf,
         0,
         0x100,
         0x1000,
         0,
         0x100,
         0x2000000,
         0x1000},
        {"IR0 negative gives 0",
         {0, 0, 0x100, 0, 0, 0, 0x80, 0, 0, -1, 0},
         kSf,
         0,
         0x100,
         0x1000,
         0,
         0x100,
         -0x8000,
         0},
        // With the quotient saturated, DQA x 0x1FFFF + DQB leaves the 32-bit range: the low
        // word alone would give IR0 = 8 and 0 respectively.
        {"depth cue below the 32-bit range gives IR0 0",
         {0, 0, 0, 0, 0, 0, 0x100, 0, 0, -0x8000, 0},
         kSf,
         0,
         0,
         0x80029000u,
         0,
         0,
         0x8000,
         0},
        {"depth cue above the 32-bit range gives IR0 0x1000",
         {0, 0, 0, 0, 0, 0, 0x100, 0, 0, 0x4000, 0x01000000},
         kSf,
         0,
         0,
         0x80031000u,
         0,
         0,
         (int32_t)0x80FFC000u,
         0x1000},
        {"offsets move the point",
         {0x10, 0x10, 0x100, 0, 0, 0, 0x100, 0x1000000, -0x1000000, 0, 0},
         kSf,
         0xFF100110u,
         0x100,
         0,
         0x10,
         0x100,
         0,
         0},
        {"MAC0 positive overflow of X",
         {0x7FFF, 0, 0x100, 0, 0, 0, 0x100, 0x7FFFFFFF, 0, 0, 0},
         kSf,
         0x3FF,
         0x100,
         0x80014000u,
         0x7FFF,
         0x100,
         0,
         0},
        {"translation beyond 44 bits",
         {0x7FFF, 0, 0, 0x7FFFFFFF, 0, 0x100, 0x100, 0, 0, 0, 0},
         kSf,
         0x0000FC00u,
         0x100,
         0xC1004000u,
         -0x8000,
         0x100,
         0,
         0},
    };
    for (const auto& c : cases) {
        CPUState s = projection_state(c.p);
        psx_hle_gte_execute(&s, 0x01 | c.cmd);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gte_read_data(&s, 14), c.sxy2);
        // Register 15 is expected to read the same as 14, the newest screen point.
        EXPECT_EQ(gte_read_data(&s, 15), c.sxy2);
        EXPECT_EQ(gte_read_data(&s, 19), c.sz3);
        EXPECT_EQ(gte_read_ctrl(&s, 31), c.flag) << std::hex << gte_read_ctrl(&s, 31);
        EXPECT_EQ((int32_t)gte_read_data(&s, 9), c.ir1);
        EXPECT_EQ((int32_t)gte_read_data(&s, 11), c.ir3);
        EXPECT_EQ((int32_t)gte_read_data(&s, 24), c.mac0);
        EXPECT_EQ((int32_t)gte_read_data(&s, 8), c.ir0);
    }
}

TEST(GteRtps, RtptProjectsThreeVerticesThroughTheFifos) {
    CPUState s = projection_state({0, 0, 0x100});
    gte_write_data(&s, 0, 0x00000010); // V0 (16, 0, 0x100)
    gte_write_data(&s, 1, 0x100);
    gte_write_data(&s, 2, 0x00200000); // V1 (0, 32, 0x200)
    gte_write_data(&s, 3, 0x200);
    gte_write_data(&s, 4, 0x0000FFF0); // V2 (-16, 0, 0x100)
    gte_write_data(&s, 5, 0x100);
    // A marker in SZ3: three pushes must carry it to SZ0, register 16, which shows that the FIFO
    // moved exactly three places.
    gte_write_data(&s, 19, 0x1234);
    psx_hle_gte_execute(&s, 0x30 | kSf);
    EXPECT_EQ(gte_read_data(&s, 12), 0x00000010u); // H/z = 1
    EXPECT_EQ(gte_read_data(&s, 13), 0x00100000u); // H/z = 1/2
    EXPECT_EQ(gte_read_data(&s, 14), 0x0000FFF0u);
    EXPECT_EQ(gte_read_data(&s, 16), 0x1234u);
    EXPECT_EQ(gte_read_data(&s, 17), 0x100u);
    EXPECT_EQ(gte_read_data(&s, 18), 0x200u);
    EXPECT_EQ(gte_read_data(&s, 19), 0x100u);
    EXPECT_EQ(gte_read_ctrl(&s, 31), 0u);
}

// With quotient 0x1FFFF and DQA = -0x8000 the sum is -0xFFFF8000, whose low word is 0x8000.
// Clamping from that word would give IR0 = 8; the full sum gives 0.
TEST(GteRtps, RtptDepthCueClampsFromTheFullWidthSum) {
    const struct {
        int16_t dqa;
        int32_t dqb;
        int32_t mac0, ir0;
    } cases[] = {
        {-0x8000, 0, 0x8000, 0},
        {0x4000, 0x01000000, (int32_t)0x80FFC000u, 0x1000},
    };
    for (const auto& c : cases) {
        Projection p{0, 0, 0}; // every vertex at depth 0: quotient 0x1FFFF
        p.dqa = c.dqa;
        p.dqb = c.dqb;
        CPUState s = projection_state(p);
        psx_hle_gte_execute(&s, 0x30 | kSf);
        SCOPED_TRACE(c.dqa);
        EXPECT_EQ((int32_t)gte_read_data(&s, 24), c.mac0);
        EXPECT_EQ((int32_t)gte_read_data(&s, 8), c.ir0);
        EXPECT_NE(gte_read_ctrl(&s, 31) & (1u << 12), 0u);
    }
}

TEST(GteDivision, SweepMatchesTheUnrAlgorithmAndTrueQuotient) {
    // Through RTPS with DQA = 1, DQB = 0 MAC0 is the quotient itself; TRZ sets SZ3.
    const uint32_t hs[] = {0, 1, 0x7F, 0x80, 0x100, 0x155, 0x3FF, 0x1000, 0x7FFF, 0x8000, 0xABCD, 0xFFFF};
    int checked = 0;
    for (uint32_t h : hs) {
        // Every depth below 0x200 is tried, then every 97th. sz starts at 1 because the comparison
        // with the true quotient divides by it.
        for (uint32_t sz = 1; sz <= 0xFFFF; sz += (sz < 0x200 ? 1 : 97)) {
            Projection p{0, 0, 0};
            p.trz = (int32_t)sz;
            p.h = (uint16_t)h;
            p.dqa = 1;
            CPUState s = projection_state(p);
            psx_hle_gte_execute(&s, 0x01 | kSf);
            bool ovf;
            const int64_t want = Ref::Divide(h, sz, &ovf);
            const uint32_t got = gte_read_data(&s, 24);
            ASSERT_EQ(got, (uint32_t)want) << "h " << h << " sz " << sz;
            ASSERT_EQ((gte_read_ctrl(&s, 31) >> 17) & 1, ovf ? 1u : 0u) << "h " << h << " sz " << sz;
            // A saturated result is a fixed limit unrelated to h / sz, so only divisions that did
            // not overflow are held to within 3 units of the truncated quotient.
            if (!ovf) {
                const int64_t exact = ((int64_t)h << 16) / sz;
                ASSERT_LE(std::llabs((int64_t)got - exact), 3) << "h " << h << " sz " << sz;
            }
            ++checked;
        }
    }
    // Guards against a change to the loops that would leave the sweep nearly empty yet passing.
    EXPECT_GT(checked, 5000);
}

// Calls the divider without the projection around it, so a mismatch here points to the division
// itself. The sweep starts at sz = 0 to include the zero divisor, and both the quotient and the
// overflow result must agree.
TEST(GteDivision, DirectDividerAgreesWithReference) {
    for (uint32_t sz = 0; sz <= 0xFFFF; sz += 13) {
        for (uint32_t h : {0x1u, 0x200u, 0x4321u, 0xFFFFu}) {
            bool a, b;
            EXPECT_EQ(VAVAdadiz::GTE::gte_unr_divide(h, sz, &a), (uint32_t)Ref::Divide(h, sz, &b));
            EXPECT_EQ(a, b);
        }
    }
}

// Exchanging two vertices negates the area. That holds for the overflowing pair too: 0xFFFF *
// 0xFFFF is 0xFFFE0001, and the low word of its negative is 0x0001FFFF, with the negative overflow
// flag in place of the positive one.
TEST(GteNclip, WindingAndDegenerateTriangles) {
    const struct {
        uint32_t s0, s1, s2;
        int32_t mac0;
        uint32_t flag;
    } cases[] = {
        {0x00000000u, 0x00000010u, 0x00100000u, 0x100, 0},  // (0,0) (16,0) (0,16)
        {0x00000000u, 0x00100000u, 0x00000010u, -0x100, 0}, // reversed winding
        {0x00000000u, 0x00050005u, 0x000A000Au, 0, 0},      // collinear
        {0x00010001u, 0x00010001u, 0x00010001u, 0, 0},      // one point
        // (-0x8000,-0x8000) (0x7FFF,-0x8000) (-0x8000,0x7FFF): 0xFFFF^2 overflows MAC0
        {0x80008000u, 0x80007FFFu, 0x7FFF8000u, (int32_t)0xFFFE0001u, 0x80010000u},
        {0x80008000u, 0x7FFF8000u, 0x80007FFFu, 0x0001FFFF, 0x80008000u}, // mirrored: below -2^31
    };
    for (const auto& c : cases) {
        CPUState s = zeroed();
        gte_write_data(&s, 12, c.s0);
        gte_write_data(&s, 13, c.s1);
        gte_write_data(&s, 14, c.s2);
        psx_hle_gte_execute(&s, 0x06);
        EXPECT_EQ((int32_t)gte_read_data(&s, 24), c.mac0);
        EXPECT_EQ(gte_read_ctrl(&s, 31), c.flag);
    }
}

TEST(GteAverageZ, ScalesAndSaturatesOtz) {
    const struct {
        uint32_t funct;
        int16_t zsf;
        uint16_t sz[4];
        uint32_t otz;
        int32_t mac0;
        uint32_t flag;
    } cases[] = {
        {0x2D, 0x555, {0xFFFF, 0x100, 0x200, 0x300}, 0x1FF, 0x1FFE00, 0}, // SZ0 ignored
        {0x2E, 0x400, {0x100, 0x100, 0x100, 0x100}, 0x100, 0x100000, 0},
        {0x2D, -1, {0, 1, 1, 1}, 0, -3, 0x80040000u}, // negative: OTZ 0
        {0x2E, 0x7FFF, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF, (int32_t)0xFFFA0004u, 0x80050000u},
        {0x2D, 0x1000, {0, 0x8000, 0x8000, 0}, 0xFFFF, 0x10000000, 0x80040000u}, // just over 0xFFFF
    };
    for (const auto& c : cases) {
        CPUState s = zeroed();
        // Both scale registers receive the same value, so a row works for either command and needs
        // only one zsf.
        gte_write_ctrl(&s, 29, (uint16_t)c.zsf);
        gte_write_ctrl(&s, 30, (uint16_t)c.zsf);
        for (int i = 0; i < 4; ++i) gte_write_data(&s, 16 + i, c.sz[i]);
        psx_hle_gte_execute(&s, c.funct);
        EXPECT_EQ(gte_read_data(&s, 7), c.otz);
        EXPECT_EQ((int32_t)gte_read_data(&s, 24), c.mac0);
        EXPECT_EQ(gte_read_ctrl(&s, 31), c.flag) << std::hex << gte_read_ctrl(&s, 31);
    }
}

TEST(GteMvmva, FarColourDropsTheFirstColumnButKeepsItsFlag) {
    CPUState s = zeroed();
    gte_write_ctrl(&s, 0, 0x7FFF);     // RT11 large, RT12 0
    gte_write_ctrl(&s, 1, 0x10000000); // RT21 = 0x1000
    gte_write_ctrl(&s, 2, 0x1000);     // RT22
    gte_write_ctrl(&s, 4, 0x1000);     // RT33
    gte_write_ctrl(&s, 21, 0x10);      // RFC
    gte_write_data(&s, 0, 0x00027FFF); // V0 (0x7FFF, 2, 3)
    gte_write_data(&s, 1, 3);
    psx_hle_gte_execute(&s, mvmva_word(0, 0, 2, true, false));
    // Row 1: (FC*0x1000 + 0x7FFF*0x7FFF) >> 12 = 0x40000 -> flag IR1; MAC1 = 0.
    EXPECT_EQ((int32_t)gte_read_data(&s, 25), 0);
    // Row 2: only RT22*vy = 2 remains; the RT21 term vanished.
    EXPECT_EQ((int32_t)gte_read_data(&s, 26), 2);
    EXPECT_EQ((int32_t)gte_read_data(&s, 27), 3);
    EXPECT_EQ(gte_read_ctrl(&s, 31), 0x81000000u);

    // The same with TR keeps every column.
    psx_hle_gte_execute(&s, mvmva_word(0, 0, 0, true, false));
    EXPECT_EQ((int32_t)gte_read_data(&s, 25), 0x3FFF0);
    // RT21 * 0x7FFF + RT22 * 2 is 0x8001 after the shift, now one column more than above. It
    // exceeds 0x7FFF, so the IR2 flag joins IR1 in the expected word.
    EXPECT_EQ((int32_t)gte_read_data(&s, 26), 0x8001);
    EXPECT_EQ(gte_read_ctrl(&s, 31), 0x81800000u);
}

TEST(GteMvmva, ReservedMatrixIsBuiltFromRedIr0AndRt) {
    CPUState s = zeroed();
    gte_write_data(&s, 6, 0x00000003); // R = 3
    gte_write_data(&s, 8, 5);          // IR0
    gte_write_data(&s, 9, 1);
    gte_write_data(&s, 10, 2);
    gte_write_data(&s, 11, 4);
    gte_write_ctrl(&s, 1, 0x0007); // RT13 = 7
    gte_write_ctrl(&s, 2, 0x000B); // RT22 = 11
    // All three selectors are 3: built matrix, IR vector, no translation. With sf clear MAC
    // receives the plain products, and R = 3 shows up as -48 and 48.
    psx_hle_gte_execute(&s, mvmva_word(3, 3, 3, false, false));
    EXPECT_EQ((int32_t)gte_read_data(&s, 25), -48 * 1 + 48 * 2 + 5 * 4);
    EXPECT_EQ((int32_t)gte_read_data(&s, 26), 7 * (1 + 2 + 4));
    EXPECT_EQ((int32_t)gte_read_data(&s, 27), 11 * (1 + 2 + 4));
    EXPECT_EQ(gte_read_ctrl(&s, 31), 0u);
}

TEST(GteColour, DepthCueAndColourFifoByHand) {
    CPUState s = zeroed();
    gte_write_data(&s, 6, 0xAA804020u); // code 0xAA, B 0x80, G 0x40, R 0x20
    gte_write_data(&s, 8, 0x800);       // IR0 = one half
    gte_write_ctrl(&s, 21, 0xA0);       // far colour 0xA0, 0x40, 0x00 (in 8.4)
    gte_write_ctrl(&s, 22, 0x40);
    gte_write_ctrl(&s, 23, 0);
    psx_hle_gte_execute(&s, 0x10 | kSf); // DPCS
    // Halfway from (0x20,0x40,0x80) to (0x0A,0x04,0x00) in 8-bit terms.
    EXPECT_EQ(gte_read_data(&s, 22), 0xAA402215u) << std::hex << gte_read_data(&s, 22);
    EXPECT_EQ(gte_read_ctrl(&s, 31), 0u);

    // DPCT three times from RGB0, each pass seeing the previous push.
    CPUState t = zeroed();
    gte_write_data(&t, 6, 0x11000000u);
    gte_write_data(&t, 20, 0x00000010u); // RGB0
    gte_write_data(&t, 21, 0x00000020u);
    gte_write_data(&t, 22, 0x00000030u);
    // A zero factor removes the far colour altogether, so only the top byte changes, from 0 to the
    // 0x11 held in RGBC.
    gte_write_data(&t, 8, 0); // IR0 = 0: colour unchanged
    psx_hle_gte_execute(&t, 0x2A | kSf);
    EXPECT_EQ(gte_read_data(&t, 20), 0x11000010u);
    EXPECT_EQ(gte_read_data(&t, 21), 0x11000020u);
    EXPECT_EQ(gte_read_data(&t, 22), 0x11000030u);

    // Colour saturates both ways: MAC >> 4 below 0 and above 255.
    CPUState u = zeroed();
    gte_write_data(&u, 0, 0x7FFF);
    gte_write_data(&u, 9, (uint16_t)-0x100);
    // After the shift by 4, red is -0x10 and clamps to 0, green is 0x7FF and clamps to 0xFF, and
    // blue is 1. The IR values themselves are in range, so no IR flag is expected.
    gte_write_data(&u, 10, 0x7FFF);
    gte_write_data(&u, 11, 0x10);
    gte_write_data(&u, 8, 0x1000);
    psx_hle_gte_execute(&u, 0x3D | kSf); // GPF: MAC = IR0*IR >> 12 = IR
    EXPECT_EQ(gte_read_data(&u, 22), 0x0001FF00u);
    EXPECT_EQ(gte_read_ctrl(&u, 31), 0x00300000u); // R and G colour flags, no error summary
}

} // namespace
