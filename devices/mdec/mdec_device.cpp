// The MDEC's entry points: register and DMA access go to the model chosen at start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_internal.h"
#include "devices/mdec/mdec_switches.h"
#include "machine/clock/guest_clock.h"

namespace psx::mdec {

Mdec g_mdec;

// Gives both models the same layout. The default table was shifted and transposed when stored, so
// only the transpose is undone: f = 1, x = 2 reads index 17. The reference table is stored
// unshifted and in order, so the shift happens here.
void scale_matrix(ScaleMatrix out) {
    for (int f = 0; f < 8; ++f)
        for (int x = 0; x < 8; ++x)
            out[f * 8 + x] =
                g_mdec.reference ? static_cast<int16_t>(g_mdec.scale[f * 8 + x] >> 3) : g_mdec.scale[x * 8 + f];
}

OutputFormat command_format(uint32_t command) {
    return {static_cast<uint8_t>((command >> 27) & 3u), static_cast<uint8_t>((command >> 26) & 1u),
            static_cast<uint8_t>((command >> 25) & 1u)};
}

} // namespace psx::mdec

using namespace psx::mdec;

namespace {
constexpr uint32_t kCyclesPerFrame = 338688;
// Only address bit 2 matters: 0x1F801820 is the data port and 0x1F801824 the status port.
bool status_port(uint32_t addr) { return (addr & 4u) != 0; }
} // namespace

int psx::mdec_selected_block_cost() { return psx::switches::kMdecSourceModel.get(); }

extern "C" {

// Can be called again to start afresh: it resets the fields, empties the arrays and refills the
// tables.
void mdec_init(void) {
    const int cost = psx::mdec_selected_block_cost();
    if (cost < 0) {
        std::fputs("[mdec-source] unknown model\n", stderr);
        std::exit(2);
    }
    g_mdec.d = DefaultState{};
    default_reset_fields();
    g_mdec.input.data.clear();
    g_mdec.output.data.clear();
    // Set before the table fills below, which depend on it, and tested by the entry points to pick
    // a model.
    g_mdec.reference = cost > 0;
    // The reference model's tables start empty; the default model's quantisers at 1.
    std::memset(g_mdec.luma_quant, g_mdec.reference ? 0 : 1, 64);
    std::memset(g_mdec.chroma_quant, g_mdec.reference ? 0 : 1, 64);
    std::memset(g_mdec.scale, 0, sizeof g_mdec.scale);
    g_mdec.decode_count = 0;
    g_mdec.last_color_decode_cycle = kNoColourDecode;
    reference_init(cost > 0 ? static_cast<uint32_t>(cost) : 0u);
}

uint32_t mdec_read(uint32_t addr) {
    if (g_mdec.reference) return status_port(addr) ? reference_status() : reference_read_data();
    return status_port(addr) ? default_status() : default_read_data();
}

void mdec_write(uint32_t addr, uint32_t value) {
    if (g_mdec.reference) {
        if (status_port(addr))
            reference_write_control(value);
        else
            reference_write_data(value);
        return;
    }
    if (status_port(addr))
        default_write_control(value);
    else
        default_write_data(value);
}

int mdec_dma_write_ready(void) { return g_mdec.reference ? reference_write_ready() : default_write_ready(); }
int mdec_dma_read_ready(void) { return g_mdec.reference ? reference_read_ready() : (default_output_pending() ? 1 : 0); }

void mdec_dma_write_word(uint32_t word) {
    if (g_mdec.reference)
        reference_dma_write_word(word);
    else
        default_write_data(word);
}

// The return value is the number of words accepted, which can be less than count; a null pointer
// accepts none.
uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count) {
    if (!words) return 0;
    return g_mdec.reference ? reference_dma_write_words(words, count) : default_dma_write_words(words, count);
}

uint32_t mdec_dma_read_word(void) { return g_mdec.reference ? mdec_source_dma_read(nullptr) : default_read_data(); }

uint32_t mdec_dma_read_words(uint32_t* words, uint32_t count) {
    if (!words) return 0;
    uint32_t n = 0;
    // Availability is tested before each word, so a block read under the default model stops short
    // instead of counting underflows.
    while (n < count && (g_mdec.reference ? !reference_output_empty() : default_output_pending()))
        words[n++] = mdec_dma_read_word();
    return n;
}

uint32_t mdec_get_decode_count(void) { return g_mdec.decode_count; }

// The window is the given number of frames plus half a frame: 2 frames give 677376 + 169344 =
// 846720 cycles. The marker for no decode lies just below 2^64, so now >= last fails for it, as it
// does for a stamp ahead of the clock.
int mdec_recently_active(uint32_t frames) {
    const uint64_t now = psx_cycle_count, last = g_mdec.last_color_decode_cycle;
    return now >= last && now - last <= uint64_t{frames} * kCyclesPerFrame + kCyclesPerFrame / 2;
}

int64_t mdec_color_age_cycles(void) {
    const uint64_t now = psx_cycle_count, last = g_mdec.last_color_decode_cycle;
    // A stamp ahead of the clock must be caught first, since the unsigned subtraction would wrap.
    if (last == kNoColourDecode || last > now) return -1;
    return static_cast<int64_t>(now - last);
}

// Shows the default model's fields whichever model runs. The initialiser is positional, so its
// order must match the declaration of MdecDebugState; swapping two fields of the same type would
// compile and mislabel the values.
void mdec_debug_get_state(MdecDebugState* out) {
    if (!out) return;
    const DefaultState& d = g_mdec.d;
    *out = MdecDebugState{d.command,
                          d.expected_halfwords,
                          d.input_count,
                          d.output_size,
                          d.output_pos,
                          d.output_depth,
                          d.output_signed,
                          d.output_bit15,
                          d.busy,
                          d.input_full,
                          d.enable_dma_in,
                          d.enable_dma_out,
                          d.last_status,
                          d.decode_macroblocks,
                          d.decode_blocks,
                          d.decode_stop_reason,
                          d.decode_input_pos,
                          d.decode_input_end,
                          d.dma_in_words,
                          d.dma_out_words,
                          d.dma_read_underflows};
}

// Adds up across commands: decode() clears the output word count but not this one.
void mdec_debug_dma_in_end(uint32_t, uint32_t words) { g_mdec.d.dma_in_words += words; }

} // extern "C"
