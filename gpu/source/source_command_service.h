// The cycle-timed model's GP0 queue processing: starting the command at the queue head,
// charging its cost to the budget and leaving a dispatch record for the GPU core.
#pragma once

#include <cstdint>

#include "gpu/source/source_command_state.h"

namespace psx::source_gpu {

constexpr int32_t kBudgetCap = 256;

// The command state right after the cold start.
SourceCommandState initial_command_state();

// Commands that never wait in an empty queue and cost nothing (drawing area and offset, no-ops).
inline bool immediate_command(uint32_t c) {
    return c == 0x00 || (c >= 0x03 && c <= 0x1E) || c == 0xE3 || c == 0xE4 || c == 0xE5;
}
// Command bytes the model accepts at the start of a command.
inline bool accepted_command(uint32_t c) {
    return c <= 0x1E || (c >= 0x20 && c <= 0x80) || c == 0xA0 || c == 0xC0 || (c >= 0xE1 && c <= 0xE6);
}
// Applies an immediate command and leaves it as a one-word dispatch.
void apply_immediate(SourceCommandState& st, uint32_t word);

// Whether a word arriving now continues a command already queued or under way.
bool continues_command(const SourceCommandState& st);
// Header words the busy head command has already taken, for the queue capacity rule.
uint32_t head_words_taken(uint32_t head);
// How many queued words the DMA controller may fill up to before it waits (readiness).
uint32_t dma_need(uint32_t head);

// One processing step (sets `error` on a refused polygon).
void process(SourceCommandState& st);

// Budget after `cycles` idle cycles: 2 per cycle, capped at 256 unless already above it.
int32_t refill_budget(int32_t budget, uint64_t cycles);

// Command reset of GP1(01h) (and the first half of GP1(00h)).
void reset_commands(SourceCommandState& st);

} // namespace psx::source_gpu
