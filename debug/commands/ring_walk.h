// The walk the ring dumps share: which records of a ring that may have wrapped a dump
// visits, in what order, and when it stops. Record k lives in slot k mod the ring's size.
#pragma once

#include <algorithm>
#include <cstdint>

namespace psx::debug {

// Where a dump starts: at the newest record walking back, or walking forward from the
// oldest held or from the last `count`.
enum class RingStart { Newest, LastCount, Oldest };

// The oldest record a ring of `slots` that has taken `total` still holds.
inline uint64_t ring_oldest(uint64_t total, uint64_t slots) { return total > slots ? total - slots : 0; }

// Writes up to `count` entries from a ring of `slots` that has taken `total` and returns
// how many. at(seq) is record seq, or null when its slot holds another one now; a record
// keep refuses is passed over; room() is asked before each record and ends the walk when
// false; format(record, separator) writes one entry.
template <typename At, typename Room, typename Keep, typename Format>
int walk_ring(uint64_t slots, uint64_t total, long long count, RingStart start, At at, Room room, Keep keep,
              Format format) {
    const uint64_t oldest = ring_oldest(total, slots);
    const uint64_t first = start == RingStart::LastCount
                               ? std::max<uint64_t>(oldest, total > static_cast<uint64_t>(count) ? total - count : 0)
                               : oldest;
    const uint64_t candidates = total - first;
    int emitted = 0;
    for (uint64_t i = 0; i < candidates && emitted < count && room(); ++i) {
        const uint64_t seq = start == RingStart::Newest ? total - 1 - i : first + i;
        const auto* r = at(seq);
        if (!r || !keep(*r)) continue;
        format(*r, emitted ? "," : "");
        ++emitted;
    }
    return emitted;
}

} // namespace psx::debug
