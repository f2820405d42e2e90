// The snapshot ring: depth limits, entry choice, the spare-buffer swap that lets a full
// ring capture without allocating, dropping and the tick queries; and raw machine states
// captured into it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "savestate/container/boot_state.h"
#include "savestate/rewind/snapshot_ring.h"
#include "support/test_bios_backend.h"

namespace {

// A capture function that writes `size` bytes of the tick and counts the times it had to
// allocate because the buffer it was handed was too small.
struct Counting {
    // Bytes each capture writes; a buffer with less capacity than this has to grow.
    size_t size = 100;
    int allocations = 0;
};
// Follows the ring's capture contract: grow the buffer in place if needed, report its new capacity
// and the bytes written, and return 1, or 0 on failure. If realloc fails, the old buffer is still
// valid and the pointer and capacity stay as they were.
int counting_capture(void* user, uint32_t tick, uint8_t** buf, size_t* cap, size_t* out) {
    auto* c = static_cast<Counting*>(user);
    if (*cap < c->size) {
        // realloc accepts a null pointer and then acts as malloc, so an empty buffer needs no case
        // of its own.
        auto* p = static_cast<uint8_t*>(std::realloc(*buf, c->size));
        if (!p) return 0;
        *buf = p;
        *cap = c->size;
        ++c->allocations;
    }
    // Fills with the low byte of the tick, so a test can tell which capture a buffer holds: 490
    // gives 234.
    std::memset(*buf, (int)(tick & 0xFF), c->size);
    *out = c->size;
    return 1;
}

// Owns the ring, so it is also freed when a failing ASSERT leaves the test early.
struct Ring {
    explicit Ring(uint32_t depth) : r(rbe_snap_ring_create(depth)) {}
    ~Ring() { rbe_snap_ring_destroy(r); }
    SnapRing* r;
};

TEST(SnapshotRing, DepthZeroGivesFortyAndLargeDepthsAreCutTo512) {
    const struct {
        uint32_t asked, got;
    } cases[] = {{0, 40}, {1, 1}, {512, 512}, {513, 512}, {1000, 512}};
    for (const auto& c : cases) {
        Ring ring(c.asked);
        ASSERT_NE(ring.r, nullptr);
        EXPECT_EQ(rbe_snap_ring_depth(ring.r), c.got) << c.asked;
        EXPECT_EQ(rbe_snap_ring_count(ring.r), 0u);
    }
    // A null ring is a valid argument for both queries and reads as 0.
    EXPECT_EQ(rbe_snap_ring_depth(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_count(nullptr), 0u);
}

TEST(SnapshotRing, FullRingCaptureReplacesTheOldestAndKeepsItsBufferAsTheSpare) {
    Ring ring(3);
    Counting c;
    for (uint32_t t : {10u, 20u, 30u}) ASSERT_EQ(rbe_snap_ring_capture(ring.r, t, counting_capture, &c), 1);
    ASSERT_EQ(rbe_snap_ring_count(ring.r), 3u);
    size_t size = 0;
    // The address is kept to recognise this buffer later, when it is no longer an entry.
    const uint8_t* ten = rbe_snap_ring_peek(ring.r, 10, &size);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(size, 100u);
    ASSERT_EQ(rbe_snap_ring_capture(ring.r, 40, counting_capture, &c), 1);
    EXPECT_FALSE(rbe_snap_ring_has(ring.r, 10));
    EXPECT_TRUE(rbe_snap_ring_has(ring.r, 40));
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 3u);
    // The evicted entry's buffer is now the spare. Size 0 says it holds no state, while the kept
    // capacity of 100 lets the next capture write without growing it. Three entries and a spare
    // make four buffers in all.
    EXPECT_EQ(ring.r->spare.buffer, ten);
    EXPECT_EQ(ring.r->spare.size, 0u);
    EXPECT_EQ(ring.r->spare.capacity, 100u);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring.r), 20u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring.r), 40u);
    // Full: every further capture reuses buffers.
    const int before = c.allocations;
    // 45 captures, each writing into the spare and turning the oldest entry's buffer into the next
    // spare.
    for (uint32_t t = 50; t < 500; t += 10) ASSERT_EQ(rbe_snap_ring_capture(ring.r, t, counting_capture, &c), 1);
    EXPECT_EQ(c.allocations, before);
    EXPECT_EQ(rbe_snap_ring_peek(ring.r, 490, &size)[0], (uint8_t)490);
}

// The ring keeps the very pointer it is given, as the peek below shows, so a stored buffer must
// come from malloc and is not freed by the test.
TEST(SnapshotRing, StoringAHeldTickReplacesItAndKeepsTheCount) {
    Ring ring(4);
    for (uint32_t t : {5u, 6u}) {
        auto* b = static_cast<uint8_t*>(std::malloc(8));
        std::memset(b, (int)t, 8);
        ASSERT_EQ(rbe_snap_ring_store(ring.r, t, b, 8), 1);
    }
    auto* again = static_cast<uint8_t*>(std::malloc(16));
    std::memset(again, 0x77, 16);
    ASSERT_EQ(rbe_snap_ring_store(ring.r, 5, again, 16), 1);
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 2u);
    size_t size = 0;
    EXPECT_EQ(rbe_snap_ring_peek(ring.r, 5, &size), again);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(rbe_snap_ring_store(ring.r, 9, nullptr, 4), 0);
    EXPECT_EQ(rbe_snap_ring_store(ring.r, 9, static_cast<uint8_t*>(std::malloc(4)), 0), 0);
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 2u);
}

TEST(SnapshotRing, DropAfterDropsOnlyLaterTicks) {
    Ring ring(3);
    Counting c;
    for (uint32_t t : {10u, 20u, 30u}) ASSERT_EQ(rbe_snap_ring_capture(ring.r, t, counting_capture, &c), 1);
    // The given tick itself stays; the result is the number of entries dropped.
    EXPECT_EQ(rbe_snap_ring_drop_after(ring.r, 20), 1u);
    EXPECT_TRUE(rbe_snap_ring_has(ring.r, 10));
    EXPECT_TRUE(rbe_snap_ring_has(ring.r, 20));
    EXPECT_FALSE(rbe_snap_ring_has(ring.r, 30));
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 2u);
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring.r, 10), 1);
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring.r, 10), 0);
    rbe_snap_ring_clear(ring.r);
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 0u);
    EXPECT_EQ(rbe_snap_ring_depth(ring.r), 3u);
    // An empty ring answers 0 for both ticks, the same as an entry at tick 0 would, so the count
    // is what tells them apart.
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring.r), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring.r), 0u);
}

TEST(SnapshotRing, FailedCaptureChangesNoEntry) {
    Ring ring(2);
    Counting c;
    ASSERT_EQ(rbe_snap_ring_capture(ring.r, 1, counting_capture, &c), 1);
    auto fails = [](void*, uint32_t, uint8_t**, size_t*, size_t*) { return 0; };
    EXPECT_EQ(rbe_snap_ring_capture(ring.r, 2, fails, nullptr), 0);
    // Claims success with a size one above the capacity. The ring has to check the reported size
    // itself, or later readers would run past the buffer.
    auto lies = [](void*, uint32_t, uint8_t** b, size_t* cap, size_t* out) -> int {
        if (!*b) {
            *b = static_cast<uint8_t*>(std::malloc(1));
            *cap = 1;
        }
        *out = *cap + 1; // more than the buffer holds
        return 1;
    };
    EXPECT_EQ(rbe_snap_ring_capture(ring.r, 2, lies, nullptr), 0);
    EXPECT_EQ(rbe_snap_ring_count(ring.r), 1u);
    EXPECT_FALSE(rbe_snap_ring_has(ring.r, 2));
    EXPECT_EQ(ring.r->spare.size, 0u);
}

TEST(SnapshotRing, MachineStatesCapturedIntoAFullRingReuseTheirBuffers) {
    CPUState cpu{};
    vdz_test::reset_machine(&cpu);
    cpu.pc = 0x80010000u;
    Ring ring(2);
    // With depth 2, the third capture evicts tick 1 and makes its buffer the spare. Capture 4 then
    // fills that spare and evicts tick 2, leaving 3 and 4.
    for (uint32_t t : {1u, 2u, 3u}) ASSERT_EQ(psx_capture_ring_save(ring.r, t, &cpu, 1, 2), 1);
    const uint8_t* spare = ring.r->spare.buffer;
    ASSERT_NE(spare, nullptr);
    ASSERT_EQ(psx_capture_ring_save(ring.r, 4, &cpu, 1, 2), 1);
    size_t size = 0;
    EXPECT_EQ(rbe_snap_ring_peek(ring.r, 4, &size), spare) << "the spare became the new entry";
    uint32_t pc = 0;
    ASSERT_EQ(boot_state_peek_cpu_pc_buffer(rbe_snap_ring_peek(ring.r, 4, &size), size, &pc), 1);
    EXPECT_EQ(pc, 0x80010000u);
    // Carries the target CPU in and the load result out through the loader's untyped user pointer.
    struct Loaded {
        CPUState* cpu;
        int ok = 0;
    } loaded{&cpu};
    SnapRingLoader loader{[](void* u, uint32_t, const uint8_t* b, size_t n) {
                              auto* l = static_cast<Loaded*>(u);
                              return l->ok = boot_state_load_buffer_quiet(b, n, 1, 2, l->cpu);
                          },
                          &loaded};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rbe_snap_ring_load(ring.r, 3, &loader), 1);
    ::testing::internal::GetCapturedStdout();
    // Tick 1 was evicted above, so there is nothing to load and the result is 0.
    EXPECT_EQ(rbe_snap_ring_load(ring.r, 1, &loader), 0);
}

} // namespace
