/*
 * Measures launch steps with scope objects and keeps the latest results in a ring. A scope's
 * constructor takes an id from the ring, links to the scope open before it on the thread and
 * starts the clock; its destructor stops the clock, restores that link and stores the record. The
 * ring's mutex covers ids, storing and snapshots, so scopes on different threads can share it.
 */
#include "machine/core/launch_timing.h"

#include <chrono>
#include <cstring>

namespace VAVAdadizV4 {
namespace {

uint64_t now_us() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies at most 63 characters; true when the label had to be cut.
bool copy_label(char (&field)[64], const char* label) {
    // A null label leaves the field as it was, which is empty in a fresh record.
    if (!label) return false;
    // The scan stops at 64, so a label of 63 characters fits whole and one of 64 is cut to 63. No
    // terminator is written: the last byte stays zero only because the caller zeroed the record.
    const size_t n = strnlen(label, sizeof field);
    const size_t kept = n < sizeof field ? n : sizeof field - 1;
    std::memcpy(field, label, kept);
    return n >= sizeof field;
}

// Indexed by HostLaunchStage, so the order must follow the enum values.
const char* const kStageNames[] = {
    "provider_commit",   "runtime_commit",    "commit",           "disc_hash",
    "prepare_resources", "media_provider",    "resolve",          "overlay_verify",
    "derived_disc",      "save_state",        "build_disc_index", "overlay_worker",
    "overlay_join",      "plugin_activation", "plugin_callback",  "provider_netplay_commit",
};

} // namespace

thread_local HostLaunchTimingScope::Link HostLaunchTimingScope::innermost_;

uint64_t HostLaunchTimingRing::open_scope() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++next_scope_id_;
}

void HostLaunchTimingRing::record(const HostLaunchTimingRecord& rec) {
    std::lock_guard<std::mutex> lock(mutex_);
    // recorded_ counts all records ever stored, and its remainder picks the slot: the 257th goes
    // to slot 0, over the oldest, with seq 257.
    HostLaunchTimingRecord& slot = slots_[recorded_ % kCapacity];
    slot = rec;
    slot.seq = ++recorded_;
}

size_t HostLaunchTimingRing::snapshot(HostLaunchTimingRecord* out, size_t wanted, uint64_t* total,
                                      uint64_t* overwritten) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (total) *total = recorded_;
    if (overwritten) *overwritten = recorded_ > kCapacity ? recorded_ - kCapacity : 0;
    if (!out) return 0;
    size_t n = wanted < kCapacity ? wanted : kCapacity;
    if (recorded_ < n) n = (size_t)recorded_;
    // Starts n records back from the newest: with 300 stored and n = 256, the first copy comes
    // from slot 44, which holds seq 45.
    for (size_t i = 0; i < n; ++i) out[i] = slots_[(recorded_ - n + i) % kCapacity];
    return n;
}

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(HostLaunchStage stage, const char* package, const char* feature,
                                             HostLaunchTimingRing& ring)
    : rec_{}, ring_(ring), previous_(innermost_) {
    rec_.scope_id = ring.open_scope();
    // Ids are unique only within one ring, so an enclosing scope of another ring is not a parent.
    rec_.parent_id = previous_.ring == &ring ? previous_.scope_id : 0;
    rec_.stage = stage;
    const bool cut_package = copy_label(rec_.package, package);
    const bool cut_feature = copy_label(rec_.feature, feature);
    rec_.labels_truncated = (cut_package || cut_feature) ? 1 : 0;
    // Read after the lock and the label copies, so their cost stays out of the duration.
    rec_.start_us = now_us();
    innermost_ = {&ring, rec_.scope_id};
}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    // Taken before record() so that waiting for the ring's lock is not counted.
    rec_.duration_us = now_us() - rec_.start_us;
    innermost_ = previous_;
    ring_.record(rec_);
}

} // namespace VAVAdadizV4

extern "C" {

size_t host_launch_timing_snapshot(HostLaunchTimingRecord* out, size_t wanted, uint64_t* total, uint64_t* overwritten) {
    return VAVAdadizV4::host_launch_timing_ring().snapshot(out, wanted, total, overwritten);
}

const char* host_launch_timing_stage_name(int stage) {
    if (stage < 0 || stage >= (int)(sizeof VAVAdadizV4::kStageNames / sizeof VAVAdadizV4::kStageNames[0]))
        return "unknown";
    return VAVAdadizV4::kStageNames[stage];
}

} // extern "C"
