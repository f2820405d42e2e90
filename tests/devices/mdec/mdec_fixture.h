// A bare MDEC on a guest clock the test moves by hand, and a small encoder of ours that
// turns 8x8 pixel blocks into the run-length coded DCT stream the decoder reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_switches.h"
#include "machine/clock/guest_clock.h"

namespace mdec_test {

constexpr uint32_t kData = 0x1F801820u;
constexpr uint32_t kStatus = 0x1F801824u;

enum Depth : uint32_t { k4 = 0, k8 = 1, k24 = 2, k15 = 3 };

using Block = std::vector<int>; // 64 pixels, row-major, -128..127

inline uint32_t decode_command(Depth depth, uint32_t words, bool is_signed = false, bool bit15 = false) {
    return (1u << 29) | (uint32_t{depth} << 27) | (uint32_t{is_signed} << 26) | (uint32_t{bit15} << 25) |
           (words & 0xFFFFu);
}

// The orthonormal DCT basis at 2^16 scale: entry f * 8 + x is a(f) * cos((2x + 1) f pi / 16).
std::vector<uint16_t> dct_scale_table();
// Zig-zag scan built by walking the anti-diagonals: position k -> row * 8 + column.
std::vector<int> zigzag_walk();
// Encodes a block for the tables `load_tables` uploads by default (DC quantiser 2, AC step
// quant * qscale / 8 = 1): halfwords ending in 0xFE00.
std::vector<uint16_t> encode_block(const Block& pixels);
// Halfwords packed two to a word, padded with 0xFE00.
std::vector<uint32_t> pack(const std::vector<uint16_t>& halfwords);

class MdecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("PSX_MDEC_SOURCE_MODEL");
        psx::switches::kMdecSourceModel.reset();
        psx_cycle_count = 1000000;
        mdec_init();
        mdec_write(kStatus, 0x60000000u); // both DMA directions on
    }
    void TearDown() override {
        unsetenv("PSX_MDEC_SOURCE_MODEL");
        psx::switches::kMdecSourceModel.reset();
    }
    static void select_model(const char* name) {
        setenv("PSX_MDEC_SOURCE_MODEL", name, 1);
        psx::switches::kMdecSourceModel.reset();
        mdec_init();
        mdec_write(kStatus, 0x60000000u);
    }
    static void send(const std::vector<uint32_t>& words) {
        for (uint32_t w : words) mdec_write(kData, w);
    }
    // Quantisers: luma and chroma all `q` except entry 0 (`q0`); the scale table of dct_scale_table.
    static void load_tables(uint8_t q0 = 2, uint8_t q = 2);
    static std::vector<uint8_t> read_bytes(uint32_t count);
};

// One colour macroblock from six blocks (Cr, Cb, Y1..Y4), qscale 4.
std::vector<uint16_t> encode_macroblock(const Block& cr, const Block& cb, const Block& y1, const Block& y2,
                                        const Block& y3, const Block& y4);
inline Block flat(int v) { return Block(64, v); }

} // namespace mdec_test
