/* A bounded ring of whole-machine states tagged by a caller's 32-bit tick (rewind keeps its
 * history here). Buffers are reused: once full, a capture writes into a spare buffer that
 * then trades places with the buffer of the entry it replaces, so it allocates nothing.
 * Emulator thread only. */
#ifndef VDZ_SAVESTATE_SNAPSHOT_RING_H
#define VDZ_SAVESTATE_SNAPSHOT_RING_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct SnapRingEntry {
    uint32_t used;
    uint32_t tick;
    uint8_t* buffer;
    uint64_t size;
    uint64_t capacity;
} SnapRingEntry;

typedef struct SnapRing {
    SnapRingEntry* entries;
    uint32_t depth;
    uint32_t count;
    uint32_t cursor;
    SnapRingEntry spare;
} SnapRing;

/* A saver makes a new malloc'd state for a tick. */
typedef struct SnapRingSaver {
    int (*fn)(void* user, uint32_t tick, uint8_t** out_buffer, size_t* out_size);
    void* user;
} SnapRingSaver;
typedef struct SnapRingLoader {
    int (*fn)(void* user, uint32_t tick, const uint8_t* buffer, size_t size);
    void* user;
} SnapRingLoader;
/* Writes a state into *io_buffer (growing it with realloc when *io_capacity is short). */
typedef int (*SnapRingCaptureFn)(void* user, uint32_t tick, uint8_t** io_buffer, size_t* io_capacity,
                                 size_t* out_size);

/* Depth 0 gives 40 entries; above 512 is cut to 512. Null when memory runs out. */
PSX_EXPORT SnapRing* rbe_snap_ring_create(uint32_t depth);
PSX_EXPORT void rbe_snap_ring_destroy(SnapRing* ring);
PSX_EXPORT void rbe_snap_ring_clear(SnapRing* ring);
PSX_EXPORT uint32_t rbe_snap_ring_depth(const SnapRing* ring);
PSX_EXPORT uint32_t rbe_snap_ring_count(const SnapRing* ring);
PSX_EXPORT int rbe_snap_ring_has(const SnapRing* ring, uint32_t tick);
/* Takes ownership of a malloc'd buffer; on failure it is freed. */
PSX_EXPORT int rbe_snap_ring_store(SnapRing* ring, uint32_t tick, uint8_t* buffer, size_t size);
PSX_EXPORT int rbe_snap_ring_save(SnapRing* ring, uint32_t tick, const SnapRingSaver* saver);
PSX_EXPORT int rbe_snap_ring_capture(SnapRing* ring, uint32_t tick, SnapRingCaptureFn capture, void* user);
/* A raw machine-state container of the live machine. */
PSX_EXPORT int psx_capture_ring_save(SnapRing* ring, uint32_t tick, CPUState* cpu, uint32_t bios_checksum,
                                     uint32_t entry_token);
/* The state of a tick (the ring keeps it), or null with size 0. */
PSX_EXPORT const uint8_t* rbe_snap_ring_peek(const SnapRing* ring, uint32_t tick, size_t* out_size);
PSX_EXPORT int rbe_snap_ring_load(const SnapRing* ring, uint32_t tick, const SnapRingLoader* loader);
PSX_EXPORT int rbe_snap_ring_drop_tick(SnapRing* ring, uint32_t tick);
/* Drops every entry with a greater tick; how many were dropped. */
PSX_EXPORT uint32_t rbe_snap_ring_drop_after(SnapRing* ring, uint32_t tick);
/* 0 for an empty ring. */
PSX_EXPORT uint32_t rbe_snap_ring_oldest_tick(const SnapRing* ring);
PSX_EXPORT uint32_t rbe_snap_ring_newest_tick(const SnapRing* ring);

PSX_END_DECLS

#endif
