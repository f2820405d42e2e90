/* Start-up services other subsystems call back into. */
#ifndef VDZ_APP_STARTUP_SERVICES_H
#define VDZ_APP_STARTUP_SERVICES_H

#include <stdint.h>

#include "app/start_refusal.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* RAM reader of the guest cycle-scale gates: size bytes at (addr mod RAM size), little-endian. */
PSX_EXPORT uint32_t gcs_gate_read_ram(uint32_t addr, uint32_t size);

PSX_END_DECLS

#ifdef __cplusplus
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

struct HostLaunchTimingEntry {
    uint64_t seq = 0;
    int stage = 0;
    std::string label;
    std::string detail;
    double elapsed_ms = 0.0;
};

// One mutex guards both counters and the slots, so threads may record at once; a snapshot is a
// copy taken under the same lock.
class HostLaunchTimingRing {
  public:
    static constexpr size_t kCapacity = 256;
    uint64_t next_seq();
    void record(HostLaunchTimingEntry entry);
    std::vector<HostLaunchTimingEntry> snapshot() const;

  private:
    mutable std::mutex mutex_;
    // Advances when a scope starts, apart from written_, so a number can be out before its entry
    // is stored.
    uint64_t seq_ = 0;
    // Total ever recorded, not the number held; modulo kCapacity it picks the next slot, so record
    // 257 overwrites the first.
    uint64_t written_ = 0;
    HostLaunchTimingEntry entries_[kCapacity];
};

HostLaunchTimingRing& host_launch_timing_ring();

// Not copyable, because each destructor records and a copy would store the same seq twice.
class HostLaunchTimingScope {
  public:
    HostLaunchTimingScope(int stage, std::string label, std::string detail = {},
                          HostLaunchTimingRing& ring = host_launch_timing_ring());
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;

  private:
    // Held by reference, so the ring must outlive the scope.
    HostLaunchTimingRing& ring_;
    uint64_t seq_;
    int stage_;
    std::string label_;
    std::string detail_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace VAVAdadizV4
#endif

#endif
