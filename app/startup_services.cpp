/*
 * Assembles small guest RAM values for C callers and keeps the latest launch timings in a fixed
 * ring. A timing scope takes its sequence number when constructed and records its elapsed time
 * when destroyed, so a nested scope is stored before the outer one despite its higher number.
 */
#include "app/startup_services.h"

#include "machine/memory/bus.h"

extern "C" {

uint32_t gcs_gate_read_ram(uint32_t addr, uint32_t size) {
    if (size == 0 || !g_psx_ram || g_psx_ram_size == 0) return 0;
    uint32_t v = 0;
    // The modulo applies to each byte, so a read starting at the last RAM byte continues at offset
    // 0. Sizes above 4 read 4 bytes.
    for (uint32_t i = 0; i < size && i < 4; ++i) v |= (uint32_t)g_psx_ram[(addr + i) % g_psx_ram_size] << (8 * i);
    return v;
}

} // extern "C"

namespace VAVAdadizV4 {

uint64_t HostLaunchTimingRing::next_seq() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seq_++;
}

void HostLaunchTimingRing::record(HostLaunchTimingEntry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[written_ % kCapacity] = std::move(entry);
    ++written_;
}

std::vector<HostLaunchTimingEntry> HostLaunchTimingRing::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HostLaunchTimingEntry> out;
    // After 300 records first is 44, so slots 44 to 255 and then 0 to 43 come out, oldest write
    // first.
    uint64_t first = written_ > kCapacity ? written_ - kCapacity : 0;
    for (uint64_t i = first; i < written_; ++i) out.push_back(entries_[i % kCapacity]);
    return out;
}

HostLaunchTimingRing& host_launch_timing_ring() {
    static HostLaunchTimingRing ring;
    return ring;
}

HostLaunchTimingScope::HostLaunchTimingScope(int stage, std::string label, std::string detail,
                                             HostLaunchTimingRing& ring)
    : ring_(ring),
      seq_(ring.next_seq()),
      stage_(stage),
      label_(std::move(label)),
      detail_(std::move(detail)),
      start_(std::chrono::steady_clock::now()) {}

HostLaunchTimingScope::~HostLaunchTimingScope() {
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_);
    ring_.record({seq_, stage_, std::move(label_), std::move(detail_), elapsed.count()});
}

} // namespace VAVAdadizV4
