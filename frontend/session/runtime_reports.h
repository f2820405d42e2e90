// The runtime's own reports, made once per host frame: the readiness receipt, the frame
// report, the timed exit, the performance diagnostics with their benchmark window and
// cadence line, and the FPS telemetry. Every switch is read once, on the first frame that
// needs it.
#pragma once

#include <cstddef>
#include <cstdint>

struct OpenXrStats;
struct PsxVideoCadence;
struct SavestateStatus;

namespace psx::frontend {

// What the reports read besides the counters; each starts as the real one.
struct ReportNeighbours {
    uint64_t (*perf_counter)();
    uint64_t (*perf_frequency)();
    void (*openxr_stats)(OpenXrStats* out);
    void (*savestate_status)(SavestateStatus* out);
    int (*savestate_status_json)(char* buffer, size_t size);
    // Netplay frame-timing samples (count returned; totals, gaps in ms, cleared on take).
    uint64_t (*netplay_timing_take)(uint64_t* guest_ticks, uint64_t* admit_ticks, uint32_t* gaps_ms,
                                    uint32_t gap_capacity, uint32_t* gap_count);
    // How regularly presents reached the screen over the last window_ms.
    void (*present_cadence)(int window_ms, int reset, PsxVideoCadence* out);
};
ReportNeighbours& report_neighbours();

// Performance-counter totals the diagnostics difference, kept while they (or the frame
// report) are on.
enum class PerfCounter { GuestWork, PacerWait, Autocapture, ProviderPoll, Count };
// A counter stamp to time a span with, 0 while nothing counts.
uint64_t runtime_perf_stamp();
// Adds the ticks since the stamp (nothing for a stamp of 0).
void runtime_perf_add(PerfCounter counter, uint64_t stamp);
uint64_t runtime_perf_total(PerfCounter counter);
// Stamps the end of the frame: guest work runs from here to the next frame's reports.
void runtime_perf_frame_end();

class RuntimePerfFrameScope {
  public:
    RuntimePerfFrameScope() = default;
    RuntimePerfFrameScope(const RuntimePerfFrameScope&) = delete;
    RuntimePerfFrameScope& operator=(const RuntimePerfFrameScope&) = delete;
    ~RuntimePerfFrameScope() { runtime_perf_frame_end(); }
};

// Back to a process that has made no report (tests): state, switches, neighbours.
void runtime_reports_reset();

} // namespace psx::frontend
