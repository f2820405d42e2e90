// The default model: a command's parameters are collected whole and decoded at once when
// the last one arrives; the pixels then wait in the output array until the game reads them.
#include <algorithm>
#include <cstring>

#include "devices/mdec/mdec_internal.h"
#include "machine/clock/guest_clock.h"

namespace psx::mdec {
namespace {

DefaultState& st() { return g_mdec.d; }

// Clearing all three makes collecting() false, so the next data word is taken as a command. The
// output format bits stay, because status and later reads still show them.
void end_command() {
    st().busy = 0;
    st().expected_halfwords = 0;
    st().input_count = 0;
}

// The top three bits pick how many parameter halfwords follow. For example 0x38000020 is command 1
// with depth 3 and a count of 0x20 words, so 64 halfwords are collected before execute() runs.
void start_command(uint32_t word) {
    DefaultState& d = st();
    d.command = word;
    d.output_bit15 = (word >> 25) & 1u;
    d.output_signed = (word >> 26) & 1u;
    d.output_depth = (word >> 27) & 3u;
    d.current_block = 4;
    d.busy = 1;
    d.input_full = 0;
    d.input_count = 0;
    switch (word >> 29) {
        case 1: d.expected_halfwords = 2u * (word & 0xFFFFu); break;
        // Bit 0 asks for 64 halfwords, enough for two 64-byte tables, or else 32 for one;
        // set_quant_tables() tests the same bit.
        case 2: d.expected_halfwords = (word & 1u) ? 64u : 32u; break;
        case 3: d.expected_halfwords = 64u; break;
        default: d.expected_halfwords = 0; break;
    }
    // The storage must be big enough before any parameter arrives, since take_parameter() writes
    // without a bounds check. A command with no parameters, or one whose storage cannot grow, ends
    // here without executing.
    if (d.expected_halfwords == 0 || !g_mdec.input.grow(d.expected_halfwords)) end_command();
}

void set_quant_tables() {
    const uint16_t* in = g_mdec.input.data.data();
    // The low byte of each halfword comes first: byte 3 is the upper half of in[1].
    auto byte_at = [&](int i) { return static_cast<uint8_t>(in[i / 2] >> ((i & 1) * 8)); };
    for (int i = 0; i < 64; ++i) g_mdec.luma_quant[i] = byte_at(i);
    if (st().command & 1u)
        for (int i = 0; i < 64; ++i) g_mdec.chroma_quant[i] = byte_at(64 + i);
    else
        std::memcpy(g_mdec.chroma_quant, g_mdec.luma_quant, 64);
}

// Stores the table transposed and without its low three bits: parameter 10 lands at index 17.
// scale_matrix() transposes it back for this model.
void set_scale_table() {
    const uint16_t* in = g_mdec.input.data.data();
    for (int j = 0; j < 64; ++j)
        g_mdec.scale[(j >> 3) | ((j & 7) << 3)] = static_cast<int16_t>(static_cast<int16_t>(in[j]) >> 3);
}

// Appends `size` bytes to the output; null when the array cannot grow.
uint8_t* output_reserve(uint32_t size) {
    DefaultState& d = st();
    // Growing may move the array, so the address is taken afterwards and holds only until the next
    // reservation.
    if (!g_mdec.output.grow(d.output_size + size)) return nullptr;
    uint8_t* at = g_mdec.output.data.data() + d.output_size;
    d.output_size += size;
    return at;
}

// Decodes the whole collected input in one go. p is advanced by decode_coefficients(), which
// consumes at least one halfword for a block it finds and sets p to g when none is left, so both
// loops end.
void decode() {
    DefaultState& d = st();
    g_mdec.decode_count += 1;
    // Output of an earlier command that was not yet read is dropped here.
    d.output_size = d.output_pos = 0;
    d.decode_stop_reason = d.decode_input_pos = d.decode_macroblocks = d.decode_blocks = 0;
    d.dma_out_words = d.dma_read_underflows = 0;
    d.decode_input_end = d.input_count;
    const uint16_t* in = g_mdec.input.data.data();
    const uint32_t g = d.input_count;
    uint32_t p = 0;
    ScaleMatrix scale;
    scale_matrix(scale);
    const OutputFormat fmt = command_format(d.command);
    int32_t coef[64];
    if (d.output_depth == kDepth24 || d.output_depth == kDepth15) {
        int16_t blocks[6][64]; // Cr, Cb, Y1-Y4
        while (p < g) {
            bool complete = true;
            for (int i = 0; i < 6 && complete; ++i) {
                const uint8_t* quant = i < 2 ? g_mdec.chroma_quant : g_mdec.luma_quant;
                if (!decode_coefficients(in, p, g, quant, coef, d.decode_blocks)) {
                    // The reason records which block found no data: 2 for Cr up to 7 for the last
                    // luma block. Padding after the last full macroblock therefore ends with 2,
                    // while input used up exactly ends with 1.
                    d.decode_stop_reason = 2u + static_cast<uint32_t>(i);
                    complete = false;
                } else {
                    inverse_dct(coef, scale, blocks[i]);
                }
            }
            if (!complete) break;
            d.decode_macroblocks += 1;
            uint8_t* out = output_reserve(d.output_depth == kDepth24 ? 768u : 512u);
            // When the output cannot grow, this macroblock's pixels are lost but its input is
            // already consumed, so decoding goes on with the next.
            if (!out) continue;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // Four 8x8 luma blocks tile the 16x16 macroblock, and each chroma sample
                    // covers 2x2 pixels. At y = 9, x = 3 this picks blocks[4], sample 11, and
                    // chroma sample 33.
                    const int16_t* luma = blocks[2 + (y >= 8) * 2 + (x >= 8)];
                    const int c = (y / 2) * 8 + x / 2;
                    out += pack_colour(yuv_to_rgb(luma[(y & 7) * 8 + (x & 7)], blocks[1][c], blocks[0][c]), fmt, out);
                }
        }
        if (d.decode_stop_reason == 0) d.decode_stop_reason = 1;
        // Monochrome decodes leave this stamp alone; mdec_recently_active() and
        // mdec_color_age_cycles() measure from it.
        g_mdec.last_color_decode_cycle = psx_cycle_count;
    } else {
        int16_t pixels[64];
        while (p < g) {
            // Each monochrome block stands alone, uses the luma table and counts as one
            // macroblock.
            if (!decode_coefficients(in, p, g, g_mdec.luma_quant, coef, d.decode_blocks)) break;
            inverse_dct(coef, scale, pixels);
            d.decode_macroblocks += 1;
            if (uint8_t* out = output_reserve(d.output_depth == kDepth8 ? 64u : 32u)) pack_mono(pixels, fmt, out);
        }
        d.decode_stop_reason = 1;
    }
    d.decode_input_pos = p;
}

void execute() {
    switch (st().command >> 29) {
        case 1: decode(); break;
        case 2: set_quant_tables(); break;
        case 3: set_scale_table(); break;
        default: break;
    }
    // Must come after the handler, because decode() still needs input_count and the handlers read
    // the command word.
    end_command();
}

bool collecting() { return st().busy && st().input_count < st().expected_halfwords; }

// One parameter word; executes the command when it was the last.
void take_parameter(uint32_t word) {
    DefaultState& d = st();
    uint16_t* in = g_mdec.input.data.data();
    in[d.input_count++] = static_cast<uint16_t>(word);
    if (d.input_count < d.expected_halfwords) in[d.input_count++] = static_cast<uint16_t>(word >> 16);
    if (d.input_count == d.expected_halfwords) execute();
}

} // namespace

bool default_output_pending() { return st().output_pos < st().output_size; }

// Tables, decode count and array storage survive this reset. With both DMA enables clear, the
// status then reads 0x8604FFFF.
void default_reset_fields() {
    st() = DefaultState{};
    st().output_depth = kDepth15;
    st().current_block = 4;
}

void default_write_data(uint32_t word) {
    if (collecting())
        take_parameter(word);
    else
        start_command(word);
}

// Bytes are packed lowest first. An empty output yields 0 and counts as an underflow, and draining
// the last byte rewinds both positions so that input is accepted again.
uint32_t default_read_data() {
    DefaultState& d = st();
    d.dma_out_words += 1;
    if (d.output_pos >= d.output_size) {
        d.dma_read_underflows += 1;
        return 0;
    }
    const uint8_t* out = g_mdec.output.data.data();
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4 && d.output_pos < d.output_size; ++i) word |= uint32_t{out[d.output_pos++]} << (8 * i);
    if (d.output_pos >= d.output_size) d.output_size = d.output_pos = 0;
    return word;
}

uint32_t default_status() {
    DefaultState& d = st();
    const bool pending = default_output_pending();
    const bool all_in = d.busy && d.input_count >= d.expected_halfwords;
    // Parameter words still to come, minus one: 31 when 64 halfwords are missing, 0 for the last
    // word. Outside collection the field is 0xFFFF.
    uint32_t s = collecting() ? ((d.expected_halfwords - d.input_count + 1u) >> 1) - 1u : 0xFFFFu;
    s |= uint32_t{d.current_block & 7u} << 16;
    s |= uint32_t{d.output_bit15} << 23 | uint32_t{d.output_signed} << 24 | uint32_t{d.output_depth & 3u} << 25;
    if (pending && d.enable_dma_out) s |= 1u << 27;
    if (!pending && (!d.busy || collecting()) && d.enable_dma_in) s |= 1u << 28;
    if (d.busy || d.output_size - d.output_pos > 128) s |= 1u << 29;
    if (pending || all_in) s |= 1u << 30;
    if (!pending) s |= 1u << 31;
    d.last_status = s;
    return s;
}

void default_write_control(uint32_t value) {
    // The reset clears the DMA enables, so it has to run before they are set from the same value.
    if (value & 0x80000000u) default_reset_fields();
    st().enable_dma_in = (value >> 30) & 1u;
    st().enable_dma_out = (value >> 29) & 1u;
}

// Takes words until a command leaves output pending, and returns how many were taken; the caller
// still holds the rest. One call can span several commands, such as table uploads followed by a
// decode.
uint32_t default_dma_write_words(const uint32_t* words, uint32_t count) {
    uint32_t n = 0;
    while (n < count && !default_output_pending()) {
        if (!collecting()) {
            start_command(words[n++]);
            continue;
        }
        while (n < count && collecting()) take_parameter(words[n++]);
    }
    return n;
}

int default_write_ready() {
    if (default_output_pending()) return 0;
    return (st().busy && !collecting()) ? 0 : 1;
}

} // namespace psx::mdec
