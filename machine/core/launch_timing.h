/* Launch timing: slow launch steps run inside a scope that, when it ends, leaves one
 * fixed-size record in a 256-slot ring; the debug server serves the ring. */
#ifndef VDZ_MACHINE_CORE_LAUNCH_TIMING_H
#define VDZ_MACHINE_CORE_LAUNCH_TIMING_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef int HostLaunchStage;
enum {
    HOST_LAUNCH_PROVIDER_COMMIT = 0,
    HOST_LAUNCH_RUNTIME_COMMIT = 1,
    HOST_LAUNCH_COMMIT = 2,
    HOST_LAUNCH_DISC_HASH = 3,
    HOST_LAUNCH_PREPARE_RESOURCES = 4,
    HOST_LAUNCH_MEDIA_PROVIDER = 5,
    HOST_LAUNCH_RESOLVE = 6,
    HOST_LAUNCH_OVERLAY_VERIFY = 7,
    HOST_LAUNCH_DERIVED_DISC = 8,
    HOST_LAUNCH_SAVE_STATE = 9,
    HOST_LAUNCH_BUILD_DISC_INDEX = 10,
    HOST_LAUNCH_OVERLAY_WORKER = 11,
    HOST_LAUNCH_OVERLAY_JOIN = 12,
    HOST_LAUNCH_PLUGIN_ACTIVATION = 13,
    HOST_LAUNCH_PLUGIN_CALLBACK = 14,
    HOST_LAUNCH_PROVIDER_NETPLAY_COMMIT = 15,
};

/* One ended scope. The field names are the debug server's JSON keys. */
typedef struct HostLaunchTimingRecord {
    uint64_t seq;       /* 1-based order of ending */
    uint64_t scope_id;  /* 1-based order of opening */
    uint64_t parent_id; /* the scope open on the same thread and ring, else 0 */
    uint64_t start_us;  /* steady clock */
    uint64_t duration_us;
    HostLaunchStage stage;
    uint32_t ok;
    uint32_t labels_truncated;
    char package[64];
    char feature[64];
} HostLaunchTimingRecord;

/* Copies the min(wanted, 256, total) most recent records, oldest first, into out and
 * returns their number (0 for a null out). total and overwritten may be null. */
PSX_EXPORT size_t host_launch_timing_snapshot(HostLaunchTimingRecord* out, size_t wanted, uint64_t* total,
                                              uint64_t* overwritten);
/* The stage's name, "unknown" for a value outside the table. */
PSX_EXPORT const char* host_launch_timing_stage_name(int stage);

PSX_END_DECLS

#ifdef __cplusplus
#include <mutex>

namespace VAVAdadizV4 {

class HostLaunchTimingRing {
  public:
    static constexpr size_t kCapacity = 256;

    // The next scope id (1-based).
    uint64_t open_scope();
    // Stores a copy of the record as the next one ended; its seq is filled here.
    void record(const HostLaunchTimingRecord& rec);
    size_t snapshot(HostLaunchTimingRecord* out, size_t wanted, uint64_t* total, uint64_t* overwritten) const;

  private:
    mutable std::mutex mutex_;
    uint64_t next_scope_id_ = 0;
    uint64_t recorded_ = 0;
    HostLaunchTimingRecord slots_[kCapacity]{};
};

// The process-wide ring.
HostLaunchTimingRing& host_launch_timing_ring();

// Times the block it lives in. It must end on the thread that opened it, inner scopes
// before outer ones. Allocates nothing, so it may wrap hot steps.
class HostLaunchTimingScope {
  public:
    HostLaunchTimingScope(HostLaunchStage stage, const char* package = nullptr, const char* feature = nullptr,
                          HostLaunchTimingRing& ring = host_launch_timing_ring());
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;

    // Marks the step successful; a scope never marked records ok 0.
    void mark_ok() { rec_.ok = 1; }
    const HostLaunchTimingRecord& record() const { return rec_; }

  private:
    struct Link {
        const HostLaunchTimingRing* ring = nullptr;
        uint64_t scope_id = 0;
    };
    HostLaunchTimingRecord rec_;
    HostLaunchTimingRing& ring_;
    Link previous_;
    static thread_local Link innermost_;
};

} // namespace VAVAdadizV4
#endif

#endif
