// The default model: commands, the decode pipeline against our own encoder and hand-worked
// values, output formats, the status word and the control reset.
#include <cmath>

#include "devices/mdec/mdec_pixels.h"
#include "machine/memory/io_ports.h"
#include "mdec_fixture.h"

namespace mdec_test {
namespace {

using psx::mdec::decode_coefficients;

TEST(MdecCoefficients, DcOnlyBlockDequantisesWithTheDcQuantiser) {
    uint8_t quant[64];
    std::fill(std::begin(quant), std::end(quant), 2);
    // With a quantiser of 2, dc 10 gives 10 * 2 * 16 - 8 = 312. 0x3F6 is -10 in ten-bit two's
    // complement and gives -320 + 8 = -312. 0x1400 puts 5 in the qscale bits and must change
    // nothing.
    struct Case {
        uint16_t dc_word;
        int32_t expected;
    };
    // dc * quant[0] * 16 - 8 * sign(dc); qscale (bits 10-15) does not apply to the DC term.
    const Case cases[] = {{10, 312}, {0x3F6, -312}, {0x1400 | 10, 312}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dc_word);
        // The run field of 0xFE00 is 63, which carries the position past the last coefficient, so
        // it ends the block. It counts as consumed, hence p is 2 afterwards.
        const uint16_t in[] = {c.dc_word, 0xFE00};
        int32_t coef[64];
        uint32_t p = 0, blocks = 0;
        ASSERT_TRUE(decode_coefficients(in, p, 2, quant, coef, blocks));
        EXPECT_EQ(coef[0], c.expected);
        for (int i = 1; i < 64; ++i) EXPECT_EQ(coef[i], 0);
        EXPECT_EQ(p, 2u);
        EXPECT_EQ(blocks, 1u);
    }
}

TEST(MdecCoefficients, RunPastTheLastPositionEndsTheBlockAndIsConsumed) {
    uint8_t quant[64];
    // The level 5 in the second halfword has no position to go to and must not be stored. p stops
    // at 2, so 0x0007 is left as the start of the next block.
    std::fill(std::begin(quant), std::end(quant), 1);
    // DC, then a run of 63 zeros puts k at 64: the block ends there.
    const uint16_t in[] = {0x0401, static_cast<uint16_t>(63 << 10 | 5), 0x0007, 0xFE00};
    int32_t coef[64];
    uint32_t p = 0, blocks = 0;
    ASSERT_TRUE(decode_coefficients(in, p, 4, quant, coef, blocks));
    EXPECT_EQ(p, 2u);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(coef[i], 0);
}

// 0xFE00 where a block should begin is padding and is skipped. When the input runs out that way
// the decoder returns false with p at the end and the block count untouched, which is how a caller
// tells no block from an empty one.
TEST(MdecCoefficients, PaddingOnlyFindsNoBlock) {
    uint8_t quant[64] = {};
    const uint16_t in[] = {0xFE00, 0xFE00, 0xFE00};
    int32_t coef[64];
    uint32_t p = 0, blocks = 0;
    EXPECT_FALSE(decode_coefficients(in, p, 3, quant, coef, blocks));
    EXPECT_EQ(p, 3u);
    EXPECT_EQ(blocks, 0u);
}

// Nine signed bits hold -256..255, so only a sum above 255 changes sign. 240 still fits and merely
// clamps to 127, while 305 becomes 305 - 512 = -207 and clamps to -128.
TEST(MdecColour, ConversionWrapsInNineBitsBeforeClamping) {
    struct Case {
        int y, cb, cr;
        int r, g, b;
    };
    const Case cases[] = {
        {127, 0, 127, -128, 36, 127}, // 127 + 178 = 305 wraps to -207: red clamps low
        {100, 0, 100, 127, 29, 100},  // 100 + 140 = 240 clamps high
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        const psx::mdec::Rgb rgb = psx::mdec::yuv_to_rgb(c.y, c.cb, c.cr);
        EXPECT_EQ(rgb.r, c.r);
        EXPECT_EQ(rgb.g, c.g);
        EXPECT_EQ(rgb.b, c.b);
    }
}

TEST(MdecPacking, FifteenBitAndFourBitFormats) {
    using psx::mdec::OutputFormat;
    struct Case {
        OutputFormat f;
        uint16_t expected;
    };
    // The second format field selects signed output and the third sets bit 15. Unsigned, -128
    // becomes 0. Signed, it keeps its top five bits, 0x10 per channel, and 0x10 in all three
    // channels is 0x4210.
    const Case cases[] = {{{3, 0, 0}, 0x0000}, {{3, 0, 1}, 0x8000}, {{3, 1, 0}, 0x4210}, {{3, 1, 1}, 0xC210}};
    for (const Case& c : cases) {
        uint8_t out[2];
        ASSERT_EQ(psx::mdec::pack_colour({-128, -128, -128}, c.f, out), 2u);
        EXPECT_EQ(out[0] | out[1] << 8, c.expected);
    }
    // Two pixels share a byte with the first in the low nibble: -128 gives 0 and 127 gives 15, so
    // the first byte is 0xF0. 64 pixels therefore need 32 bytes.
    int16_t pixels[64] = {};
    pixels[0] = -128;
    pixels[1] = 127;
    uint8_t nibbles[32];
    ASSERT_EQ(psx::mdec::pack_mono(pixels, {0, 0, 0}, nibbles), 32u);
    EXPECT_EQ(nibbles[0], 0xF0);
    EXPECT_EQ(nibbles[1], 0x88); // zero pixels sit at the middle step
}

TEST_F(MdecTest, EncodedBlocksDecodeBackToTheirPixels) {
    // encode_block assumes the default quantisers, so they must be uploaded before its stream can
    // decode back to the same pixels.
    load_tables();
    // Not symmetric in x and y, so a transposed scan or matrix shows.
    Block ramp(64), texture(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Values run from -38 to 53, inside the -128..127 a pixel can hold, so clamping cannot
            // hide an error.
            ramp[y * 8 + x] = 9 * x - 4 * y - 10;
            texture[y * 8 + x] = static_cast<int>(std::lround(40 * std::sin(x * 0.9) + 25 * std::cos(y * 1.7 + x)));
        }
    for (const Block* b : {&ramp, &texture}) {
        const std::vector<uint32_t> words = pack(encode_block(*b));
        // The word count must equal what send delivers, because the decoder takes that many words
        // as parameters. Signed output lets the bytes be compared with the pixels without the 128
        // offset.
        mdec_write(kData, decode_command(k8, static_cast<uint32_t>(words.size()), true));
        send(words);
        const std::vector<uint8_t> out = read_bytes(64);
        // The tolerance of 2 covers the rounding of the coefficients in the encoder and of the two
        // integer transform passes.
        for (int i = 0; i < 64; ++i) EXPECT_NEAR(static_cast<int8_t>(out[i]), (*b)[i], 2) << "pixel " << i;
    }
}

TEST_F(MdecTest, DcOnlyMacroblockIsFlatInTheDocumentedColour) {
    load_tables();
    // Flat blocks: the forward DCT's DC term is 8 * value, the encoder's dc 4 * value.
    const int y = 40, cr = 20, cb = -30;
    const std::vector<uint32_t> words = pack(encode_macroblock(flat(cr), flat(cb), flat(y), flat(y), flat(y), flat(y)));
    mdec_write(kData, decode_command(k24, static_cast<uint32_t>(words.size())));
    send(words);
    // 16 * 16 pixels at three bytes each make 768. The output is unsigned, so the expected values
    // carry + 128: red is 40 + 28.04 + 128, about 196, green about 164 and blue about 115.
    const std::vector<uint8_t> out = read_bytes(768);
    // ITU-R BT.601 as the console documents it: R = Y + 1.402 Cr, G = Y - 0.344 Cb - 0.714 Cr, B = Y + 1.772 Cb.
    const double r = y + 1.402 * cr + 128, g = y - 0.344 * cb - 0.714 * cr + 128, b = y + 1.772 * cb + 128;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out[3 * i], out[0]);
        EXPECT_EQ(out[3 * i + 1], out[1]);
        EXPECT_EQ(out[3 * i + 2], out[2]);
    }
    EXPECT_NEAR(out[0], r, 1.5);
    EXPECT_NEAR(out[1], g, 1.5);
    EXPECT_NEAR(out[2], b, 1.5);
    EXPECT_EQ(mdec_get_decode_count(), 1u);
    // The test clock has not moved since the decode, so the colour age is 0 and even a window of 0
    // still counts as active.
    EXPECT_TRUE(mdec_recently_active(0));
}

TEST_F(MdecTest, HandWorkedDcBlockThroughTheIntegerTransform) {
    load_tables();
    // dc 10 -> coefficient 312; row 0 of the table is 23170 (>> 3 = 2896):
    // (312 * 2896 + 0x4000) >> 15 = 28, then (28 * 2896 + 0x4000) >> 15 = 2.
    mdec_write(kData, decode_command(k8, 1));
    // The low halfword is read first: dc 10 with qscale 0, then 0xFE00 in the high half ends the
    // block.
    mdec_write(kData, 0xFE000000u | 10u);
    const std::vector<uint8_t> out = read_bytes(64);
    // Unsigned output adds 128 to the level 2 worked out above, which gives 130, or 0x82.
    for (uint8_t v : out) EXPECT_EQ(v, 130);
}

TEST_F(MdecTest, LuminanceQuadrantsLandInSixteenRows) {
    load_tables();
    const std::vector<uint32_t> words =
        pack(encode_macroblock(flat(0), flat(0), flat(-80), flat(-20), flat(30), flat(90)));
    mdec_write(kData, decode_command(k15, static_cast<uint32_t>(words.size())));
    send(words);
    const std::vector<uint8_t> out = read_bytes(512);
    // Pixels are little-endian halfwords, 16 to a row. Chroma is zero, so the three channels are
    // equal and the low five bits can stand for the grey level.
    auto grey5 = [&](int x, int y) { return (out[2 * (y * 16 + x)] | out[2 * (y * 16 + x) + 1] << 8) & 0x1F; };
    // (Y + 128) / 8 per channel, as the 15-bit format rounds it.
    EXPECT_NEAR(grey5(0, 0), 48 / 8.0, 1);
    EXPECT_NEAR(grey5(15, 0), 108 / 8.0, 1);
    EXPECT_NEAR(grey5(0, 15), 158 / 8.0, 1);
    EXPECT_NEAR(grey5(15, 15), 218 / 8.0, 1);
    // Columns 7 and 8 are where two luma blocks meet, so a shift of one pixel in the placement
    // shows here.
    EXPECT_EQ(grey5(7, 7), grey5(0, 0));
    EXPECT_EQ(grey5(8, 7), grey5(15, 0));
}

TEST_F(MdecTest, CountZeroDecodeEndsAtOnce) {
    mdec_write(kData, decode_command(k15, 0));
    const uint32_t status = mdec_read(kStatus);
    // The low half of the status holds the words still needed minus one, so a count of 0 reads as
    // 0xFFFF.
    EXPECT_EQ(status & 0xFFFFu, 0xFFFFu);
    EXPECT_EQ(status & (1u << 29), 0u) << "not busy";
    EXPECT_NE(status & (1u << 31), 0u) << "no output";
}

TEST_F(MdecTest, StatusCountsParameterWordsStillNeeded) {
    mdec_write(kData, decode_command(k24, 3));
    // Three words are due, so the field reads 2. The padding word sent below is taken as a
    // parameter and brings it down to 1.
    EXPECT_EQ(mdec_read(kStatus) & 0xFFFFu, 2u);
    const uint32_t status = mdec_read(kStatus);
    EXPECT_EQ((status >> 16) & 7u, 4u) << "current block";
    EXPECT_EQ((status >> 25) & 3u, 2u) << "depth";
    EXPECT_NE(status & (1u << 28), 0u) << "accepts input";
    EXPECT_NE(status & (1u << 29), 0u) << "busy";
    mdec_write(kData, 0xFE00FE00u);
    EXPECT_EQ(mdec_read(kStatus) & 0xFFFFu, 1u);
}

TEST_F(MdecTest, ControlResetKeepsTheTables) {
    load_tables(4, 2);
    mdec_write(kStatus, 0x80000000u);
    EXPECT_EQ(mdec_read(kStatus), 0x80040000u | (3u << 25) | 0xFFFFu);
    // The reset word has bits 29 and 30 clear, so both DMA directions are turned on again before
    // decoding.
    mdec_write(kStatus, 0x60000000u);
    // dc 10 with quant[0] 4: 10 * 4 * 16 - 8 = 632 -> (632 * 2896 + 0x4000) >> 15 = 56 -> 5.
    mdec_write(kData, decode_command(k8, 1));
    mdec_write(kData, 0xFE000000u | 10u);
    // 5 + 128 = 133 shows that the uploaded quantiser 4 survived the reset; with 2 the same word
    // would give 130.
    EXPECT_EQ(read_bytes(4)[0], 133);
}

TEST_F(MdecTest, TrailingPaddingEndsWithStopReasonTwo) {
    load_tables();
    std::vector<uint16_t> h = encode_macroblock(flat(0), flat(0), flat(1), flat(2), flat(3), flat(4));
    // After the sixth block the decoder looks for another macroblock and finds nothing but these
    // six halfwords. That ends the command with reason 2, and the padding adds to neither the
    // block nor the macroblock count.
    h.insert(h.end(), 6, 0xFE00);
    const std::vector<uint32_t> words = pack(h);
    mdec_write(kData, decode_command(k24, static_cast<uint32_t>(words.size())));
    send(words);
    MdecDebugState s;
    mdec_debug_get_state(&s);
    EXPECT_EQ(s.decode_stop_reason, 2u);
    EXPECT_EQ(s.decode_macroblocks, 1u);
    EXPECT_EQ(s.decode_blocks, 6u);
    EXPECT_EQ(s.output_size, 768u);
}

TEST_F(MdecTest, DmaTakesNoInputWhileOutputIsPending) {
    load_tables();
    std::vector<uint32_t> stream{decode_command(k8, 1), 0xFE000000u | 10u, decode_command(k8, 1), 0xFE000000u};
    // The command and its one parameter complete a block, whose output stops the transfer. The
    // return value tells the caller where to resume, here at stream.data() + 2.
    EXPECT_EQ(mdec_dma_write_words(stream.data(), 4), 2u);
    EXPECT_EQ(mdec_dma_write_ready(), 0);
    EXPECT_EQ(mdec_dma_read_ready(), 1);
    uint32_t out[20];
    // One 8-bit block is 64 bytes, or 16 words, so a request for 20 comes back short. Only then
    // does the input open again.
    EXPECT_EQ(mdec_dma_read_words(out, 20), 16u);
    EXPECT_EQ(out[0], 0x82828282u);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
    EXPECT_EQ(mdec_dma_write_ready(), 1);
    EXPECT_EQ(mdec_dma_write_words(stream.data() + 2, 2), 2u);
    EXPECT_EQ(mdec_dma_read_word(), 0x80808080u);
}

TEST_F(MdecTest, ReadPastTheEndCountsAnUnderflow) {
    EXPECT_EQ(mdec_read(kData), 0u);
    MdecDebugState s;
    mdec_debug_get_state(&s);
    EXPECT_EQ(s.dma_read_underflows, 1u);
}

TEST_F(MdecTest, ColourAgeFollowsTheGuestClock) {
    // -1 means that no colour picture has been decoded yet, which is distinct from an age of 0.
    EXPECT_EQ(mdec_color_age_cycles(), -1);
    EXPECT_FALSE(mdec_recently_active(10));
    load_tables();
    const std::vector<uint32_t> words = pack(encode_macroblock(flat(0), flat(0), flat(0), flat(0), flat(0), flat(0)));
    mdec_write(kData, decode_command(k15, static_cast<uint32_t>(words.size())));
    send(words);
    // This is the last cycle inside a window of 10: 3386880 + 169344 = 3556224. One cycle more and
    // the picture no longer counts as recent.
    psx_cycle_count += 10 * 338688 + 169344;
    EXPECT_EQ(mdec_color_age_cycles(), 10 * 338688 + 169344);
    EXPECT_TRUE(mdec_recently_active(10));
    psx_cycle_count += 1;
    EXPECT_FALSE(mdec_recently_active(10));
}

TEST_F(MdecTest, NarrowAccessesReachTheRegistersInTheirLanes) {
    psx::mdec_attach();
    const psx::IoPort* port = psx::io_port_at(kStatus);
    ASSERT_NE(port, nullptr);
    load_tables();
    mdec_write(kData, decode_command(k8, 1));
    mdec_write(kData, 0xFE000000u | 10u);
    // A narrow control write must not read (and so consume) the data port.
    port->write16(kStatus + 2, 0x6000);
    EXPECT_EQ(port->read16(kStatus + 2) & 0x8000u, 0u) << "output still pending";
    EXPECT_EQ(port->read8(kData), 0x82u);
    EXPECT_EQ(port->read32(kData), 0x82828282u);
}

} // namespace
} // namespace mdec_test
