// Word counts and busy-time costs of GP0 commands under the cycle-timed model.
#pragma once

#include <cstdint>

#include "gpu/source/source_command_state.h"

namespace psx::source_gpu {

inline bool shaded(uint32_t word) { return (word >> 28) & 1; }
inline bool textured(uint32_t word) { return (word >> 26) & 1; }
inline bool is_polygon(uint32_t c) { return c >= 0x20 && c <= 0x3F; }
inline bool is_line(uint32_t c) { return c >= 0x40 && c <= 0x5F; }
inline bool is_rectangle(uint32_t c) { return c >= 0x60 && c <= 0x7F; }
inline bool is_polyline_terminator(uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }
inline int32_t sign_extend_11(uint32_t v) { return static_cast<int32_t>((v & 0x7FF) ^ 0x400) - 0x400; }

// Words of a command from its first word (a quad's fourth vertex not included).
uint32_t command_length(uint32_t word);
// Data words of a CPU-to-VRAM or VRAM-to-CPU transfer from its size word.
uint32_t transfer_words(uint32_t size_word);

// Cost of one triangle over `packet` with the drawing state of `state`; -1 when a row does
// not have exactly two crossing edges.
int32_t polygon_cost(const uint32_t* packet, const SourceCommandState& state, uint32_t half);
// Cost of a line between two vertex words: `base` plus two per step of the longer axis.
int32_t line_cost(uint32_t vertex0, uint32_t vertex1, int32_t base);
// Cost of a fill (02h), copy (80h) or rectangle (60h-7Fh), without the 2 of starting it.
int32_t block_cost(const uint32_t* words, const SourceCommandState& state);

} // namespace psx::source_gpu
