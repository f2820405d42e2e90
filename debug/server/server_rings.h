// The diagnostic rings the server's command families fill and serve, allocated zero-filled
// at the first start and kept across later starts (their counts reset at each).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psx::debug {

enum class ServerRing : int {
    FrameHistory,
    WriteTrace,
    BootWriteTrace,
    AllWritesTrace,
    WriteTransitionTrace,
    CallFocus,
    FunctionEntries,
    FunctionExits,
    EventBlockWalks,
    IoAccesses,
    Gp1Writes,
    ReadTrace,
    Count
};

struct RingStore {
    const char* name;
    size_t entries;
    size_t entry_bytes;
    uint8_t* data;  // null until the server starts
    uint64_t count; // records written since the last start
};

// Allocates the rings not yet allocated and resets every count; false when one could not
// be had (the others stay).
bool server_rings_allocate();
RingStore& server_ring(ServerRing ring);
// Empties a ring: one never written is left as it is (its pages were never touched), a
// written one gets a fresh zeroed allocation instead of being filled byte by byte.
void server_ring_zero(ServerRing ring);

} // namespace psx::debug
