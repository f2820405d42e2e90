// The page hash of route and replay checkpoints: FNV-1a 64 of each 4 KiB page of the first
// 2 MiB of main RAM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::savestate {

inline constexpr size_t kCheckpointRamBytes = 2u * 1024 * 1024;
inline constexpr size_t kCheckpointPageBytes = 4096;
inline constexpr size_t kCheckpointPages = kCheckpointRamBytes / kCheckpointPageBytes;

inline uint64_t ram_page_fnv1a64(const uint8_t* p, size_t n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

} // namespace psx::savestate
