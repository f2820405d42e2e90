// The comparison captures the CPU step boundary writes under the cycle-timed GPU model, in
// PSX_INPUT_ROUTE_CAPTURE_DIR: per return the CPU, GPU-clock, DMA and load-pipeline rows,
// the RAM page hashes and listed RAM images; per boundary inside a cycle window the CPU row
// (and the MDEC state at returns inside it). Files are made new (never replaced) and flushed
// after every row; a missing folder, an existing file, a failed write or a malformed setting
// aborts: a capture with holes is worse than none. The state saves listed in
// PSX_TAS_SAVE_STATE_AT are taken at their returns (source_tas_save.cpp). The entry points
// are the machine's savestate seam. Emulator thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/cpu/cpu_state.h"

namespace psx::savestate::source_cpu {

// The TAS save's part of a return (listed or deferred returns only).
void tas_save_at_return(CPUState* ctx, uint32_t return_number, uint64_t cycle);

// Parsers of the settings; nullopt for a malformed text.
struct CycleWindow {
    uint64_t first, last;
};
std::optional<CycleWindow> parse_window(const std::string& text);
// Decimal digits only, 1 .. capacity.
std::optional<uint32_t> parse_limit(const std::string& text, uint32_t capacity);
// Comma-separated returns 1 .. limit, at most max_count, no repeats.
std::optional<std::vector<uint32_t>> parse_returns(const std::string& text, uint32_t limit, size_t max_count);

// FNV-1a 64 of the first 2 MiB of RAM.
uint64_t ram_digest();

// Closes every file and forgets the settings and counters (tests run several in a process).
void reset_for_tests();
void tas_reset_for_tests();

} // namespace psx::savestate::source_cpu
