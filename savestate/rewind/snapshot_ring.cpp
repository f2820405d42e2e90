/*
 * Stores machine states in a fixed array of entries, found by tick with a linear scan rather than
 * by position. Each buffer belongs to one entry or to the spare, and count equals the number of
 * used entries. New states arrive either as a finished buffer (store, save) or by being written
 * into the spare (capture); both ways pick an entry with choose and then record it with file.
 * Dropping leaves holes, so scans cover the whole depth and test used.
 */
#include "savestate/rewind/snapshot_ring.h"

#include <cstdlib>

#include "savestate/container/boot_state.h"

namespace {

constexpr uint32_t kDefaultDepth = 40;
constexpr uint32_t kMaxDepth = 512;

// Clears used but leaves the ring's count alone; the caller must adjust it.
void release(SnapRingEntry& e) {
    std::free(e.buffer);
    e = SnapRingEntry{};
}

SnapRingEntry* find(const SnapRing* ring, uint32_t tick) {
    if (!ring) return nullptr;
    for (uint32_t i = 0; i < ring->depth; ++i)
        if (ring->entries[i].used && ring->entries[i].tick == tick) return &ring->entries[i];
    return nullptr;
}

// The entry a new state of this tick goes to: the one holding the tick, else a free one
// from the cursor on, else the oldest (the highest index among equal oldest ticks).
SnapRingEntry& choose(SnapRing* ring, uint32_t tick) {
    if (SnapRingEntry* same = find(ring, tick)) return *same;
    uint32_t chosen = 0;
    if (ring->count < ring->depth) {
        // With count below depth a free entry exists, so the loop stops on one. With depth 4 and
        // cursor 3 it looks at 3, 0, 1, 2.
        for (uint32_t k = 0; k < ring->depth; ++k) {
            chosen = (ring->cursor + k) % ring->depth;
            if (!ring->entries[chosen].used) break;
        }
    } else {
        // The victim is picked by tick, not by cursor, since drops and reused ticks can leave the
        // entries out of order.
        for (uint32_t i = 1; i < ring->depth; ++i)
            if (ring->entries[i].tick <= ring->entries[chosen].tick) chosen = i;
    }
    ring->cursor = (chosen + 1) % ring->depth;
    return ring->entries[chosen];
}

void file(SnapRing* ring, SnapRingEntry& e, uint32_t tick, uint8_t* buffer, uint64_t size, uint64_t capacity) {
    // Must read used before it is set: replacing a held state leaves count unchanged.
    if (!e.used) ++ring->count;
    e.used = 1;
    e.tick = tick;
    e.buffer = buffer;
    e.size = size;
    e.capacity = capacity;
}

struct RawCapture {
    CPUState* cpu;
    uint32_t bios_checksum;
    uint32_t entry_token;
};

int capture_container(void* user, uint32_t, uint8_t** io_buffer, size_t* io_capacity, size_t* out_size) {
    const auto* c = static_cast<const RawCapture*>(user);
    return boot_state_capture_raw(c->cpu, c->bios_checksum, c->entry_token, io_buffer, io_capacity, out_size);
}

} // namespace

extern "C" {

SnapRing* rbe_snap_ring_create(uint32_t depth) {
    if (depth == 0) depth = kDefaultDepth;
    if (depth > kMaxDepth) depth = kMaxDepth;
    // Zeroed memory is the empty state: no entry used, no buffers, an empty spare.
    auto* ring = static_cast<SnapRing*>(std::calloc(1, sizeof(SnapRing)));
    if (!ring) return nullptr;
    ring->entries = static_cast<SnapRingEntry*>(std::calloc(depth, sizeof(SnapRingEntry)));
    if (!ring->entries) {
        std::free(ring);
        return nullptr;
    }
    ring->depth = depth;
    return ring;
}

void rbe_snap_ring_destroy(SnapRing* ring) {
    if (!ring) return;
    rbe_snap_ring_clear(ring);
    std::free(ring->entries);
    std::free(ring);
}

void rbe_snap_ring_clear(SnapRing* ring) {
    if (!ring) return;
    for (uint32_t i = 0; i < ring->depth; ++i) release(ring->entries[i]);
    // The spare goes too, so the next capture starts from a null buffer and has to allocate again.
    release(ring->spare);
    ring->count = 0;
    ring->cursor = 0;
}

uint32_t rbe_snap_ring_depth(const SnapRing* ring) { return ring ? ring->depth : 0; }
uint32_t rbe_snap_ring_count(const SnapRing* ring) { return ring ? ring->count : 0; }
int rbe_snap_ring_has(const SnapRing* ring, uint32_t tick) { return find(ring, tick) != nullptr; }

int rbe_snap_ring_store(SnapRing* ring, uint32_t tick, uint8_t* buffer, size_t size) {
    if (!ring || !buffer || size == 0 || ring->depth == 0) {
        std::free(buffer);
        return 0;
    }
    SnapRingEntry& e = choose(ring, tick);
    // The replaced buffer is freed here, not handed to the spare; for a free entry it is null. The
    // new capacity is taken as size, the only length known for the caller's block.
    std::free(e.buffer);
    file(ring, e, tick, buffer, size, size);
    return 1;
}

int rbe_snap_ring_save(SnapRing* ring, uint32_t tick, const SnapRingSaver* saver) {
    if (!saver || !saver->fn) return 0;
    uint8_t* buffer = nullptr;
    size_t size = 0;
    if (!saver->fn(saver->user, tick, &buffer, &size) || !buffer || size == 0) {
        // A saver that fails may still have left a buffer, and it is freed here. On success
        // ownership passes to store, which frees the buffer itself if it refuses it.
        std::free(buffer);
        return 0;
    }
    return rbe_snap_ring_store(ring, tick, buffer, size);
}

int rbe_snap_ring_capture(SnapRing* ring, uint32_t tick, SnapRingCaptureFn capture, void* user) {
    if (!ring || !capture || ring->depth == 0) return 0;
    SnapRingEntry& spare = ring->spare;
    // Capturing into the spare leaves the held states untouched if the capture fails.
    uint8_t* buffer = spare.buffer;
    size_t capacity = (size_t)spare.capacity;
    size_t size = 0;
    const int ok = capture(user, tick, &buffer, &capacity, &size);
    // Written back even on failure, because the capture may have moved the buffer with realloc and
    // the old pointer would then dangle.
    spare.buffer = buffer;
    spare.capacity = buffer ? capacity : 0;
    spare.size = 0;
    if (!ok || !buffer || size == 0 || size > spare.capacity) return 0;
    SnapRingEntry& e = choose(ring, tick);
    // Taken before file overwrites the entry. A free entry gives null, so while a ring of 50 fills
    // with new ticks each capture allocates. The 51st does so once more and gets the oldest
    // state's buffer as the spare; later captures can reuse that.
    uint8_t* old_buffer = e.used ? e.buffer : nullptr;
    const uint64_t old_capacity = e.used ? e.capacity : 0;
    file(ring, e, tick, spare.buffer, size, spare.capacity);
    spare.buffer = old_buffer;
    spare.capacity = old_capacity;
    spare.size = 0;
    return 1;
}

int psx_capture_ring_save(SnapRing* ring, uint32_t tick, CPUState* cpu, uint32_t bios_checksum,
                          uint32_t entry_token) {
    RawCapture c{cpu, bios_checksum, entry_token};
    return rbe_snap_ring_capture(ring, tick, capture_container, &c);
}

// The pointer is borrowed: it holds only until the entry is replaced, dropped or cleared. After a
// replacing capture the same memory is the spare, and the next capture writes over it.
const uint8_t* rbe_snap_ring_peek(const SnapRing* ring, uint32_t tick, size_t* out_size) {
    const SnapRingEntry* e = find(ring, tick);
    if (out_size) *out_size = e ? (size_t)e->size : 0;
    return e ? e->buffer : nullptr;
}

// 0 means either that the tick is not held or that the loader itself returned 0.
int rbe_snap_ring_load(const SnapRing* ring, uint32_t tick, const SnapRingLoader* loader) {
    const SnapRingEntry* e = find(ring, tick);
    if (!e || !loader || !loader->fn) return 0;
    return loader->fn(loader->user, tick, e->buffer, (size_t)e->size);
}

int rbe_snap_ring_drop_tick(SnapRing* ring, uint32_t tick) {
    SnapRingEntry* e = find(ring, tick);
    if (!e) return 0;
    release(*e);
    --ring->count;
    return 1;
}

uint32_t rbe_snap_ring_drop_after(SnapRing* ring, uint32_t tick) {
    if (!ring) return 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < ring->depth; ++i) {
        SnapRingEntry& e = ring->entries[i];
        // Strictly greater: with ticks 10, 20 and 30, dropping after 20 removes only 30.
        if (e.used && e.tick > tick) {
            release(e);
            --ring->count;
            ++dropped;
        }
    }
    return dropped;
}

uint32_t rbe_snap_ring_oldest_tick(const SnapRing* ring) {
    bool any = false;
    uint32_t best = 0;
    for (uint32_t i = 0; ring && i < ring->depth; ++i) {
        const SnapRingEntry& e = ring->entries[i];
        // The any flag lets the first used entry set best, since the starting 0 would otherwise
        // beat every tick. A result of 0 can also be a held tick 0; count tells the two apart.
        if (e.used && (!any || e.tick < best)) best = e.tick, any = true;
    }
    return best;
}

uint32_t rbe_snap_ring_newest_tick(const SnapRing* ring) {
    uint32_t best = 0;
    for (uint32_t i = 0; ring && i < ring->depth; ++i) {
        const SnapRingEntry& e = ring->entries[i];
        if (e.used && e.tick > best) best = e.tick;
    }
    return best;
}

} // extern "C"
