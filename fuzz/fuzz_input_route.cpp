// The route readers over one input each: PSXRTI3 (with every step table), the replay
// reader, PSXRTI2 and PSXRTI1. An accepted route's steps must add up to its frames within the capacity; a
// refused one must leave the counts and the metadata record zero.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "debug/input/input_route_v1.h"
#include "savestate/routes/input_route_format.h"
#include "savestate/replay/replay_file.h"

namespace {

// One set of tables serves all inputs, so entries from an earlier input stay behind the current
// counts. The readers get bare pointers, and the step vectors are therefore sized for the admitted
// capacity even though some routes are held to the smaller one.
struct Tables {
    std::vector<InputRouteStep> digital = std::vector<InputRouteStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteDualShockStep> dualshock =
        std::vector<InputRouteDualShockStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteTwoPadStep> two_pad = std::vector<InputRouteTwoPadStep>(INPUT_ROUTE_STEP_CAPACITY_ADMITTED);
    std::vector<InputRouteCheckpoint> checkpoints = std::vector<InputRouteCheckpoint>(INPUT_ROUTE_MAX_CHECKPOINTS);
    InputRouteMeta meta;
    std::vector<ReplayMarker> markers = std::vector<ReplayMarker>(INPUT_ROUTE_MAX_MARKERS);
    ReplayFileInfo info;
};

template <typename Step>
void check_steps(const Step* steps, uint32_t count, uint32_t frames, uint32_t capacity) {
    if (count == 0 || count > capacity) std::abort();
    // The sum is 64-bit so that large counts cannot wrap round to a matching total: 0x80000000
    // twice would give 0 in 32 bits.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (steps[i].count == 0) std::abort();
        total += steps[i].count;
    }
    if (total != frames) std::abort();
}

// Looks at raw bytes, padding included, so a record passes only if it was cleared as a whole.
bool all_zero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Tables* t = new Tables;
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;

    // The reader returns null on success and a non-null pointer on refusal.
    const char* r = input_route_v3_read_impl_capacity(f, &t->meta, t->digital.data(), t->dualshock.data(),
                                                      t->two_pad.data(), t->checkpoints.data());
    if (r) {
        // The record is shared between inputs and may still hold an accepted route's values, so a
        // refusal has to clear it, not just leave it alone.
        if (!all_zero(&t->meta, sizeof t->meta)) std::abort();
    } else {
        const InputRouteMeta& m = t->meta;
        const uint32_t cap = m.capacity_admitted ? INPUT_ROUTE_STEP_CAPACITY_ADMITTED : INPUT_ROUTE_STEP_CAPACITY;
        if (m.marker_count > INPUT_ROUTE_MAX_MARKERS || m.checkpoint_count > INPUT_ROUTE_MAX_CHECKPOINTS ||
            m.console_event_count > INPUT_ROUTE_MAX_EVENTS || m.disc_count > INPUT_ROUTE_MAX_DISCS)
            std::abort();
        // The port count decides first: a two-port route has its steps in the two-pad table
        // whatever its record size. Only then does a record size of 8 select the digital table.
        if (m.port_count == 2)
            check_steps(t->two_pad.data(), m.step_count, m.frame_count, cap);
        else if (m.record_size == 8)
            check_steps(t->digital.data(), m.step_count, m.frame_count, cap);
        else
            check_steps(t->dualshock.data(), m.step_count, m.frame_count, cap);
    }

    // A replay: what it notes must lie inside the input, and its END marker closes it.
    std::rewind(f);
    r = input_route_v3_read_ex(f, &t->meta, t->dualshock.data(), t->markers.data(), t->checkpoints.data(), &t->info);
    if (r) {
        if (!all_zero(&t->meta, sizeof t->meta) || !all_zero(&t->info, sizeof t->info)) std::abort();
    } else {
        const InputRouteMeta& m = t->meta;
        const ReplayFileInfo& i = t->info;
        check_steps(t->dualshock.data(), m.step_count, m.frame_count, INPUT_ROUTE_STEP_CAPACITY);
        // Exactly one of anchor and power-on must be set. Ruling out zero markers here also keeps
        // the index marker_count - 1 below from wrapping.
        if (i.anchor_present == i.power_on || m.marker_count == 0) std::abort();
        if (t->markers[m.marker_count - 1].kind != 3 || t->markers[m.marker_count - 1].frame != m.frame_count)
            std::abort();
        if (i.anchor_present && i.anchor_offset + i.anchor_length > size) std::abort();
        if (i.digest_count && i.digest_offset + i.digest_length > size) std::abort();
        // A thumbnail takes four bytes a pixel, so 160 by 120 needs 76800 bytes after its offset.
        // The 4ull makes the product 64-bit.
        if (i.thumb_width && i.thumb_offset + 4ull * i.thumb_width * i.thumb_height > size) std::abort();
        if (i.card_mask > 3 || std::strlen(i.name) > 96 || std::strlen(i.settings) > 4096) std::abort();
    }

    // Both counts start non-zero so that a reader which refuses without writing them is caught.
    uint32_t steps = 7, frames = 7;
    std::rewind(f);
    if (input_dualshock_route_read(f, t->dualshock.data(), &steps, &frames)) {
        if (steps || frames) std::abort();
    } else {
        check_steps(t->dualshock.data(), steps, frames, INPUT_ROUTE_STEP_CAPACITY);
    }
    // The previous reader overwrote both counts, so they are set again before the next one.
    steps = frames = 7;
    std::rewind(f);
    if (input_route_read(f, t->digital.data(), &steps, &frames)) {
        if (steps || frames) std::abort();
    } else {
        check_steps(t->digital.data(), steps, frames, INPUT_ROUTE_STEP_CAPACITY);
    }
    std::fclose(f);
    return 0;
}
