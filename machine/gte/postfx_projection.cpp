/*
 * Passes the projection plane and screen offsets from the emulator thread to a reader on another
 * thread without a lock. The writer makes the sequence odd, stores the fields and makes it even
 * again; the reader accepts the fields only if it saw the same even sequence before and after
 * loading them. The generation ties a record to one enabled period, so values published before a
 * switch are not returned after it.
 */
#include "machine/gte/postfx_projection.h"

#include <atomic>

#include "machine/gte/gte_precision.h"

namespace {

struct Record {
    uint32_t generation;
    uint32_t h;
    int32_t ofx, ofy;
};

struct PostfxProjection {
    std::atomic<uint32_t> generation{0}; // bit 0: enabled; every switch adds 2
    std::atomic<uint32_t> sequence{0};   // odd while a record is being written
    std::atomic<uint32_t> published_generation{0};
    std::atomic<uint32_t> h{0};
    std::atomic<int32_t> ofx{0}, ofy{0};
    Record last{}; // emulator thread only
};
PostfxProjection s_postfx;

} // namespace

namespace psx::gte {

void postfx_publish(uint32_t h, int32_t ofx, int32_t ofy) {
    const uint32_t g = s_postfx.generation.load(std::memory_order_acquire);
    if (!(g & 1u)) return;
    const Record r{g, h, ofx, ofy};
    const Record& l = s_postfx.last;
    // The generation takes part in the comparison, so after off and on again the same three values
    // are published anew; the reader would refuse the old record.
    if (l.generation == r.generation && l.h == r.h && l.ofx == r.ofx && l.ofy == r.ofy) return;
    s_postfx.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    s_postfx.h.store(h, std::memory_order_release);
    s_postfx.ofx.store(ofx, std::memory_order_release);
    s_postfx.ofy.store(ofy, std::memory_order_release);
    s_postfx.published_generation.store(g, std::memory_order_release);
    s_postfx.sequence.fetch_add(1, std::memory_order_acq_rel);
    s_postfx.last = r;
}

} // namespace psx::gte

extern "C" {

void gte_postfx_projection_enable(int on) {
    uint32_t g = s_postfx.generation.load(std::memory_order_acquire);
    for (;;) {
        if ((g & 1u) == (on ? 1u : 0u)) return;
        // Adding 2 makes each period distinct: from 0, on gives 3, off gives 4, on again gives 7.
        const uint32_t next = ((g & ~1u) | (on ? 1u : 0u)) + 2u;
        // A failed exchange reloads g, so the loop tests the current state again.
        if (s_postfx.generation.compare_exchange_weak(g, next, std::memory_order_acq_rel)) return;
    }
}

int gte_postfx_projection_read(GtePostfxProjection* out) {
    const uint32_t g = s_postfx.generation.load(std::memory_order_acquire);
    if (!(g & 1u)) return 0;
    // The attempts are bounded, so a busy writer makes the read fail with 0 instead of blocking
    // the caller.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const uint32_t before = s_postfx.sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        const uint32_t pg = s_postfx.published_generation.load(std::memory_order_acquire);
        const uint32_t h = s_postfx.h.load(std::memory_order_acquire);
        const int32_t ofx = s_postfx.ofx.load(std::memory_order_acquire);
        const int32_t ofy = s_postfx.ofy.load(std::memory_order_acquire);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s_postfx.sequence.load(std::memory_order_acquire) != before) continue;
        if (pg != g || s_postfx.generation.load(std::memory_order_acquire) != g) continue;
        if (out) *out = {h, ofx, ofy};
        return 1;
    }
    return 0;
}

} // extern "C"
