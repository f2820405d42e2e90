#include "debug/server/server_rings.h"

#include <cstdlib>

namespace psx::debug {
namespace {

// Record sizes are each family's record, rounded up; calloc leaves the pages untouched
// until a family writes them.
RingStore s_rings[static_cast<int>(ServerRing::Count)] = {
    {"frame_history", 36000, 1024, nullptr, 0},      {"write_trace", 262144, 32, nullptr, 0},
    {"boot_write_trace", 262144, 32, nullptr, 0},   {"all_writes_trace", 4194304, 32, nullptr, 0},
    {"write_transitions", 1048576, 32, nullptr, 0}, {"call_focus", 1048576, 32, nullptr, 0},
    {"fn_entries", 262144, 32, nullptr, 0},         {"fn_exits", 262144, 32, nullptr, 0},
    {"evcb_walks", 4096, 64, nullptr, 0},           {"mmio_accesses", 262144, 24, nullptr, 0},
    {"gp1_writes", 524288, 24, nullptr, 0},         {"read_trace", 262144, 24, nullptr, 0},
};

} // namespace

bool server_rings_allocate() {
    bool all = true;
    for (RingStore& r : s_rings) {
        if (!r.data) r.data = static_cast<uint8_t*>(std::calloc(r.entries, r.entry_bytes));
        all = all && r.data;
        r.count = 0;
    }
    return all;
}

RingStore& server_ring(ServerRing ring) { return s_rings[static_cast<int>(ring)]; }

void server_ring_zero(ServerRing ring) {
    RingStore& r = server_ring(ring);
    if (!r.data || r.count == 0) return;
    void* fresh = std::calloc(r.entries, r.entry_bytes);
    if (!fresh) return; // the old records stay rather than nothing at all
    std::free(r.data);
    r.data = static_cast<uint8_t*>(fresh);
    r.count = 0;
}

} // namespace psx::debug
