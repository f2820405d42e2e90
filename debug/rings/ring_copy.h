// Reading out a diagnostic ring: record k lives in slot k mod the capacity.
#pragma once

#include <cstdint>

namespace psx::debug {

// Copies the newest min(total, ring_size, capacity) records, oldest first; returns how many.
template <typename Record>
int copy_newest(const Record* ring, uint64_t ring_size, uint64_t total, Record* out, int capacity) {
    if (!out || capacity <= 0) return 0;
    uint64_t n = total < ring_size ? total : ring_size;
    if (n > static_cast<uint64_t>(capacity)) n = static_cast<uint64_t>(capacity);
    for (uint64_t i = 0; i < n; ++i) out[i] = ring[(total - n + i) % ring_size];
    return static_cast<int>(n);
}

} // namespace psx::debug
