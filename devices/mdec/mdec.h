/* The motion decoder (MDEC): registers, DMA channels 0 and 1, the decode pipeline, the
 * reference timing model, its state section and its diagnostics. */
#ifndef VDZ_DEVICES_MDEC_MDEC_H
#define VDZ_DEVICES_MDEC_MDEC_H

#include <stdint.h>

#include "gpu/pst_writer.h"
#include "gpu/seams/devices.h"
#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

typedef struct MdecDebugState {
    uint32_t command, expected_halfwords, input_count, output_size, output_pos;
    uint32_t output_depth, output_signed, output_bit15, busy, input_full;
    uint32_t enable_dma_in, enable_dma_out, last_status;
    uint32_t decode_macroblocks, decode_blocks, decode_stop_reason, decode_input_pos, decode_input_end;
    uint32_t dma_in_words, dma_out_words, dma_read_underflows;
} MdecDebugState;

/* Resets the decoder and selects the timing model; stops the program on an unknown model. */
PSX_EXPORT void mdec_init(void);
/* Register access: the data port at offset 0, the status/control port at offset 4. */
PSX_EXPORT uint32_t mdec_read(uint32_t addr);
PSX_EXPORT void mdec_write(uint32_t addr, uint32_t value);
PSX_EXPORT int mdec_dma_write_ready(void);
PSX_EXPORT int mdec_dma_read_ready(void);
PSX_EXPORT void mdec_dma_write_word(uint32_t word);
PSX_EXPORT uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count);
PSX_EXPORT uint32_t mdec_dma_read_word(void);
PSX_EXPORT uint32_t mdec_dma_read_words(uint32_t* words, uint32_t count);
PSX_EXPORT uint32_t mdec_get_decode_count(void);
/* Guest cycles since the last colour decode; -1 when there was none or it lies ahead. */
PSX_EXPORT int64_t mdec_color_age_cycles(void);

/* The reference timing model, driven by the DMA controller's reference path. */
PSX_EXPORT void mdec_source_advance(uint32_t cycles);
/* One channel-1 word and the word offset at which it belongs from the running address. */
PSX_EXPORT uint32_t mdec_source_dma_read(int32_t* adjustment);

/* State section. */
PSX_EXPORT uint32_t mdec_snapshot_bytes(void);
PSX_EXPORT void mdec_snapshot_write(PstWriter* w);
PSX_EXPORT int mdec_snapshot_validate(const uint8_t* buffer, uint32_t size);
PSX_EXPORT int mdec_snapshot_prepare(const uint8_t* buffer, uint32_t size);
PSX_EXPORT int mdec_snapshot_read(const uint8_t* buffer, uint32_t size);

/* Diagnostics. */
PSX_EXPORT void mdec_debug_get_state(MdecDebugState* out);
/* One decoder event as mdec_debug_copy_events hands it out; kind 1..11 (reset, control
 * write, command begin and done, decode done, DMA in and out start and end, output
 * drained, read underflow). */
typedef struct MdecDebugEvent {
    uint64_t seq;
    uint32_t frame, kind, value, command, input_count, expected_halfwords, output_size, output_pos;
    uint32_t macroblocks, blocks, stop_reason, underruns;
} MdecDebugEvent;
PSX_EXPORT void mdec_debug_dma_in_start(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_in_end(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_out_start(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_out_end(uint32_t address, uint32_t words);
PSX_EXPORT uint32_t mdec_debug_get_event_total(void);
PSX_EXPORT uint32_t mdec_debug_copy_events(void* out, uint32_t max);
PSX_EXPORT void mdec_debug_clear(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Resets the MDEC and attaches it to the machine: its register window and its ends of DMA
 * channels 0 and 1. */
void mdec_attach();
/* The block cost of the selected reference model; 0 for the default model, -1 for a name
 * that is not a model. Readable before mdec_init (the DMA controller asks first). */
int mdec_selected_block_cost();
} // namespace psx
#endif

#endif
