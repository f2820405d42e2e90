// State shared by the MDEC's files: the default model's fields (saved and shown by the
// diagnostics under both models), the reference model's FIFOs and state machine, and the
// model choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/mdec/mdec_pixels.h"

namespace psx::mdec {

// Storage that grows by doubling from a first size; growth failures are reported, not thrown.
template <typename T>
struct GrowArray {
    std::vector<T> data;
    uint32_t first = 0;
    bool grow(uint32_t need) {
        if (need <= data.size()) return true;
        uint64_t size = data.empty() ? first : data.size();
        while (size < need) size *= 2;
        try {
            data.resize(static_cast<size_t>(size));
        } catch (...) {
            return false;
        }
        return true;
    }
};

struct DefaultState {
    uint32_t command;
    uint32_t expected_halfwords;
    uint32_t input_count;
    uint32_t output_size;
    uint32_t output_pos;
    uint8_t output_bit15;
    uint8_t output_signed;
    uint8_t output_depth;
    uint8_t current_block;
    uint8_t busy;
    uint8_t input_full;
    uint8_t enable_dma_in;
    uint8_t enable_dma_out;
    uint32_t last_status;
    uint32_t decode_macroblocks;
    uint32_t decode_blocks;
    uint32_t decode_stop_reason;
    uint32_t decode_input_pos;
    uint32_t decode_input_end;
    uint32_t dma_in_words;
    uint32_t dma_out_words;
    uint32_t dma_read_underflows;
};

struct ReferenceState {
    uint32_t in_fifo[32];
    uint32_t in_read, in_count;
    uint32_t out_fifo[32];
    uint32_t out_read, out_count;
    uint32_t block_out[48];
    uint32_t available, out_position;
    uint32_t command;
    uint32_t control;
    int32_t budget;
    uint16_t remaining;
    uint32_t state;
    uint32_t busy;
    uint32_t position;
    uint32_t collected;
    uint16_t halfwords[64];
    uint32_t block_index;
    uint32_t quant_index;
    uint32_t scale_index;
    uint8_t row, countdown, words_per_row;
    int16_t cr[64], cb[64];
    uint32_t error;
    uint32_t block_cost;
};

struct Mdec {
    DefaultState d;
    GrowArray<uint16_t> input{{}, 256};
    GrowArray<uint8_t> output{{}, 4096};
    uint8_t luma_quant[64];
    uint8_t chroma_quant[64];
    int16_t scale[64]; // as stored: the default model's shifted transpose, the reference model's parameters
    uint32_t decode_count;
    uint64_t last_color_decode_cycle;
    bool reference; // the reference model runs (fixed at mdec_init)
    ReferenceState r;
};
extern Mdec g_mdec;

constexpr uint64_t kNoColourDecode = static_cast<uint64_t>(-1000);

// The inverse-DCT matrix from the stored scale table.
void scale_matrix(ScaleMatrix out);
OutputFormat command_format(uint32_t command);

// Default model.
void default_reset_fields();
void default_write_data(uint32_t word);
uint32_t default_read_data();
uint32_t default_status();
void default_write_control(uint32_t value);
uint32_t default_dma_write_words(const uint32_t* words, uint32_t count);
int default_write_ready();
bool default_output_pending();

// Reference model.
void reference_init(uint32_t block_cost);
void reference_write_data(uint32_t word);
uint32_t reference_read_data();
uint32_t reference_status();
void reference_write_control(uint32_t value);
void reference_dma_write_word(uint32_t word);
uint32_t reference_dma_write_words(const uint32_t* words, uint32_t count);
int reference_write_ready();
int reference_read_ready();
bool reference_output_empty();
// Runs the model with elapsed cycles; stops the program on an unqualified operation.
void reference_run(uint32_t cycles);

} // namespace psx::mdec
