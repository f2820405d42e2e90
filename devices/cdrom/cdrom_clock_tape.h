// The reference clock tape: recorded pseudo-random words the reference drive model draws
// its jitter from. File: "PSX-CD-RNG1" and a zero byte, four zero bytes, the word count
// N (1..1048576), then N little-endian 32-bit words and nothing after them.
#pragma once

#include <cstdint>
#include <vector>

namespace psx::cdrom {

constexpr uint32_t kTapeMaxWords = 1048576;

struct CdClockTape {
    std::vector<uint32_t> words;
    uint32_t cursor = 0; // next word to draw
    uint32_t draws = 0;  // accepted draws
    uint8_t identity[32] = {};
};

// Loads a tape file; false (tape untouched) for anything but a well-formed file.
bool cd_tape_load(CdClockTape* tape, const char* path);
// The candidate's first n words carry the identity (SHA-256 of a header counting n words
// and those words), with cursor <= n.
bool cd_tape_identity_matches(const CdClockTape& candidate, const uint8_t identity[32], uint32_t n, uint32_t cursor);

} // namespace psx::cdrom
