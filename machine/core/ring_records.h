// Diagnostic rings: fixed arrays of records indexed by the low bits of a running count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace psx {

// Zeroes the records written since the ring was last cleared (the newest min(count, N)) and
// the count. A ring that starts zero then stays so everywhere else, and clearing it at each
// reset touches none of the pages nothing has recorded into yet.
template <typename Rec, size_t N>
void clear_written_records(Rec (&ring)[N], uint64_t* count) {
    static_assert((N & (N - 1)) == 0, "the ring is indexed by the low bits of the count");
    const uint64_t used = std::min<uint64_t>(*count, N);
    if (used == N) {
        std::memset(ring, 0, sizeof ring);
    } else {
        for (uint64_t k = *count - used; k < *count; ++k) std::memset(&ring[k & (N - 1)], 0, sizeof(Rec));
    }
    *count = 0;
}

} // namespace psx
