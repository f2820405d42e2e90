// The reference timing model: 32-word FIFOs on both sides, a command state machine and a
// cycle budget that each decoded block pays for before its words may leave the device.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec.h"
#include "devices/mdec/mdec_internal.h"
#include "machine/clock/guest_clock.h"

namespace psx::mdec {
namespace {

// These numbers are saved in snapshots as plain words, and the loader accepts nothing above 4, so
// renumbering them changes what a saved section means.
enum : uint32_t { kIdle = 0, kCommand = 1, kParameters = 2, kOutputReady = 3, kOutputMoving = 4 };
constexpr uint16_t kEndOfBlock = 0xFE00;

ReferenceState& rs() { return g_mdec.r; }

[[noreturn]] void stop_unqualified() {
    std::fputs("[mdec-source] unqualified operation or decode\n", stderr);
    std::exit(2);
}

void check_error() {
    if (rs().error) stop_unqualified();
}

// The write slot is derived from the read slot and the count, so no separate write cursor is kept:
// with in_read 30 and in_count 5 the word lands in slot 35 & 31 = 3.
void push_input(uint32_t word) {
    ReferenceState& r = rs();
    if (r.in_count >= 32) return; // a full FIFO drops the word
    r.in_fifo[(r.in_read + r.in_count) & 31u] = word;
    r.in_count += 1;
}

// Callers test in_count first. On an empty FIFO the unsigned count would wrap to a huge value.
uint32_t pop_input() {
    ReferenceState& r = rs();
    const uint32_t w = r.in_fifo[r.in_read];
    r.in_read = (r.in_read + 1) & 31u;
    r.in_count -= 1;
    return w;
}

bool colour_command() { return (rs().command >> 28) & 1u; }

// Decodes the collected halfwords into the block output; returns the word count.
uint32_t decode_block() {
    ReferenceState& r = rs();
    const bool colour = colour_command();
    // In a colour command blocks 0 and 1 are Cr and Cb and use the chroma table. The four Y
    // blocks, and each block of a mono command, use the luma table.
    const uint8_t* quant = colour && r.block_index < 2 ? g_mdec.chroma_quant : g_mdec.luma_quant;
    int32_t coef[64];
    uint32_t p = 0, blocks = 0;
    int16_t pixels[64];
    ScaleMatrix scale;
    scale_matrix(scale);
    decode_coefficients(r.halfwords, p, r.collected, quant, coef, blocks);
    inverse_dct(coef, scale, pixels);
    const OutputFormat fmt = command_format(r.command);
    uint8_t bytes[48 * 4] = {};
    uint32_t size = 0;
    if (!colour) {
        size = pack_mono(pixels, fmt, bytes);
    } else if (r.block_index < 2) {
        // Chroma only waits in r.cr and r.cb until the luma blocks that follow combine with it, so
        // it yields no output words.
        std::memcpy(r.block_index == 0 ? r.cr : r.cb, pixels, sizeof pixels);
        return 0;
    } else {
        // Stamped on the first of the four luma blocks, so a macroblock counts once.
        if (r.block_index == 2) {
            g_mdec.last_color_decode_cycle = psx_cycle_count;
            g_mdec.decode_count += 1;
        }
        const uint32_t quadrant = r.block_index - 2;
        // Each chroma sample covers 2x2 pixels, so a luma block uses one 4x4 quarter of the chroma
        // blocks. Block 5 is quadrant 3, giving row0 = col0 = 4, and its pixel x = y = 7 reads c =
        // (4 + 3) * 8 + 4 + 3 = 63.
        const int row0 = (quadrant >> 1) * 4, col0 = (quadrant & 1) * 4;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int c = (row0 + y / 2) * 8 + col0 + x / 2;
                size += pack_colour(yuv_to_rgb(pixels[y * 8 + x], r.cb[c], r.cr[c]), fmt, bytes + size);
            }
    }
    const uint32_t words = size / 4;
    if (words > 48) {
        r.error = 1;
        return 0;
    }
    std::memcpy(r.block_out, bytes, words * 4);
    return words;
}

// One halfword of a decode command's data; true when it completed a block.
bool assemble(uint16_t h) {
    ReferenceState& r = rs();
    // End codes before a block's first halfword are padding. They are dropped without being
    // collected.
    if (r.position == 0 && h == kEndOfBlock) return false;
    if (r.collected >= 64) {
        r.error = 1;
        return false;
    }
    r.halfwords[r.collected++] = h;
    // The first halfword of a block carries no run, so it just moves the position to 1.
    if (r.position == 0) {
        r.position = 1;
        return false;
    }
    bool complete = h == kEndOfBlock;
    if (!complete) {
        // The top six bits are a run of zeros to skip: 0x0C05 has run 3 and moves the position by
        // 4. A block that reaches 64 completes without an end code.
        r.position += (h >> 10) + 1u;
        complete = r.position >= 64;
    }
    if (!complete) return false;
    r.position = 0;
    // decode_block reads collected and block_index, so both may change only after it returns.
    const uint32_t n = decode_block();
    r.collected = 0;
    if (r.block_index >= 2) r.available = n;
    // Colour commands cycle through 0 to 5. Mono commands stay at 2, which also makes their output
    // count as available above.
    r.block_index = colour_command() ? (r.block_index + 1) % 6 : 2;
    return true;
}

void start_command() {
    ReferenceState& r = rs();
    const uint32_t c = r.command;
    switch (c >> 29) {
        case 1: {
            r.out_count = 0;
            r.position = r.collected = 0;
            r.block_index = colour_command() ? 0 : 2;
            r.available = 0;
            r.row = 0;
            const uint32_t depth = (c >> 27) & 3u;
            // Words in one 8-pixel line of a block: 8 * 3 bytes are 6 words at 24 bits, 8 * 2
            // bytes are 4 words at 15 bits. Only mdec_source_dma_read uses it.
            r.words_per_row = depth == kDepth24 ? 6 : depth == kDepth15 ? 4 : 0;
            r.countdown = r.words_per_row;
            // Remaining holds the words left minus one, so 0xFFFF means none are left. A count of
            // 1 starts at 0 and ends after one word; a count of 0 starts at 0xFFFF and runs for
            // 65536 words.
            r.remaining = static_cast<uint16_t>((c & 0xFFFFu) - 1u);
            r.state = kParameters;
            break;
        }
        case 2:
            r.quant_index = 0;
            // 32 words fill both 64-byte tables, 16 words fill the luma table alone.
            r.remaining = (c & 1u) ? 31 : 15;
            r.state = kParameters;
            break;
        case 3:
            r.scale_index = 0;
            r.remaining = 31;
            r.state = kParameters;
            break;
        default:
            // Other commands take no parameters. Their low bits still show in the status through
            // remaining.
            r.remaining = static_cast<uint16_t>(c & 0xFFFFu);
            r.state = kIdle;
            break;
    }
}

void take_parameter() {
    ReferenceState& r = rs();
    const uint32_t w = pop_input();
    r.remaining = static_cast<uint16_t>(r.remaining - 1u);
    switch (r.command >> 29) {
        case 2:
            for (int i = 0; i < 4; ++i) {
                // Bytes go in lowest first. Indexes 0 to 63 are luma and 64 to 127 chroma.
                const uint32_t at = (r.quant_index + i) & 127u;
                (at < 64 ? g_mdec.luma_quant[at] : g_mdec.chroma_quant[at - 64]) = static_cast<uint8_t>(w >> (8 * i));
            }
            r.quant_index = (r.quant_index + 4) & 127u;
            if (r.remaining == 0xFFFF) r.state = kIdle;
            break;
        case 3:
            g_mdec.scale[r.scale_index] = static_cast<int16_t>(w);
            g_mdec.scale[(r.scale_index + 1) & 63u] = static_cast<int16_t>(w >> 16);
            r.scale_index = (r.scale_index + 2) & 63u;
            if (r.remaining == 0xFFFF) r.state = kIdle;
            break;
        default: {
            r.available = 0;
            const bool low = assemble(static_cast<uint16_t>(w));
            const bool high = assemble(static_cast<uint16_t>(w >> 16));
            // At most one half can complete a block: once the low half does, the position is back
            // at 0 and the high half can only be padding or a first halfword. So the cost is
            // charged once and available is not overwritten by a second block.
            if (low || high) r.budget -= static_cast<int32_t>(r.block_cost);
            r.state = kOutputReady;
            break;
        }
    }
}

// Moves block words into the output FIFO; false when some are left for later.
bool move_output() {
    // A 48-word block does not fit the FIFO at once: 32 words move first, and out_position
    // remembers where the other 16 resume after reads make room.
    ReferenceState& r = rs();
    while (r.out_position < r.available && r.out_count < 32) {
        r.out_fifo[(r.out_read + r.out_count) & 31u] = r.block_out[r.out_position++];
        r.out_count += 1;
    }
    return r.out_position >= r.available;
}

// Runs the state machine until it needs something from outside: an input word, more cycles, or
// room in the output FIFO. Any call that supplies one of these must run it again.
void step_until_stuck() {
    ReferenceState& r = rs();
    for (;;) {
        if (r.error) return;
        switch (r.state) {
            case kIdle:
                r.busy = 0;
                if (r.in_count == 0) return;
                r.command = pop_input();
                r.busy = 1;
                r.budget -= 1;
                r.state = kCommand;
                break;
            case kCommand:
                if (r.budget <= 0) return;
                start_command();
                break;
            case kParameters:
                if (r.in_count == 0) return;
                take_parameter();
                break;
            case kOutputReady:
                // This is where a decoded block is paid for. With budget 100 and cost 512 the
                // balance is -412, so its words stay back until 413 more cycles arrive.
                if (r.budget <= 0) return;
                r.out_position = 0;
                r.state = kOutputMoving;
                break;
            default:
                if (!move_output()) return;
                r.state = r.remaining != 0xFFFF ? kParameters : kIdle;
                break;
        }
    }
}

} // namespace

void reference_run(uint32_t cycles) {
    ReferenceState& r = rs();
    if (r.error) stop_unqualified();
    if (cycles > 1000000u) {
        r.error = 1;
        stop_unqualified();
    }
    // The cap keeps idle time from piling up as credit for later blocks, and the 64-bit sum cannot
    // overflow before it is applied.
    r.budget = static_cast<int32_t>(std::min<int64_t>(int64_t{r.budget} + cycles, 128));
    step_until_stuck();
    check_error();
}

void reference_init(uint32_t block_cost) {
    rs() = ReferenceState{};
    rs().block_cost = block_cost;
}

void reference_write_data(uint32_t word) {
    push_input(word);
    // An idle device forgets old debt: the command takes the 1 and leaves 0, so it starts on the
    // next cycle given. Busy is set at once.
    if (!rs().busy && rs().budget <= 0) rs().budget = 1;
    reference_run(0);
}

uint32_t reference_read_data() {
    ReferenceState& r = rs();
    if (r.out_count == 0) return 0;
    const uint32_t w = r.out_fifo[r.out_read];
    r.out_read = (r.out_read + 1) & 31u;
    r.out_count -= 1;
    return w;
}

uint32_t reference_status() {
    const ReferenceState& r = rs();
    uint32_t s = r.remaining;
    // Command bits 25 to 28 appear as status bits 23 to 26.
    s |= ((r.command >> 25) & 0xFu) << 23;
    if (r.out_count == 32 && (r.control & (1u << 29))) s |= 1u << 27;
    if (r.remaining != 0xFFFF && r.in_count == 0 && r.busy && (r.control & (1u << 30))) s |= 1u << 28;
    if (r.busy) s |= 1u << 29;
    if (r.in_count == 32) s |= 1u << 30;
    if (r.out_count == 0) s |= 1u << 31;
    return s;
}

void reference_write_control(uint32_t value) {
    ReferenceState& r = rs();
    // Bit 31 is a one-time reset request and is not stored. The reset empties the FIFOs and the
    // state machine but keeps the tables and block_cost.
    r.control = value & 0x7FFFFFFFu;
    if (value & 0x80000000u) {
        r.remaining = 0;
        r.budget = 0;
        r.quant_index = r.scale_index = 0;
        r.error = 0;
        r.in_read = r.in_count = r.out_read = r.out_count = 0;
        r.command = r.position = r.collected = r.block_index = r.available = r.state = r.busy = 0;
        return;
    }
    check_error();
}

void reference_dma_write_word(uint32_t word) {
    push_input(word);
    reference_run(0);
}

// Runs the device after each word so that it can drain the FIFO on the way. Returns how many words
// were taken; the caller still holds the rest.
uint32_t reference_dma_write_words(const uint32_t* words, uint32_t count) {
    uint32_t n = 0;
    while (n < count && rs().in_count < 32) {
        push_input(words[n++]);
        reference_run(0);
    }
    return n;
}

// Same condition as status bit 28; the two must change together.
int reference_write_ready() {
    const ReferenceState& r = rs();
    return r.in_count == 0 && r.busy && (r.control & (1u << 30)) && r.remaining != 0xFFFF;
}

int reference_read_ready() { return (rs().control & (1u << 29)) && rs().out_count == 32; }

bool reference_output_empty() { return rs().out_count == 0; }

} // namespace psx::mdec

using namespace psx::mdec;

extern "C" {

int mdec_source_active(void) { return psx::mdec_selected_block_cost() > 0; }

void mdec_source_advance(uint32_t cycles) {
    if (g_mdec.reference) reference_run(cycles);
}

uint32_t mdec_source_dma_read(int32_t* adjustment) {
    if (!g_mdec.reference) std::abort();
    ReferenceState& r = rs();
    int32_t adj = 0;
    uint32_t word = 0;
    if (r.out_count != 0) {
        word = reference_read_data();
        const int32_t row = r.row & 7;
        adj = (r.row & 8) ? (row - 7) * r.words_per_row : row * r.words_per_row;
        r.countdown = static_cast<uint8_t>(r.countdown - 1);
        if (r.countdown == 0) {
            r.countdown = r.words_per_row;
            r.row = static_cast<uint8_t>(r.row + 1);
        }
        // The read made room, so block words still waiting can move in now.
        reference_run(0);
    }
    if (adjustment) *adjustment = adj;
    return word;
}

} // extern "C"
