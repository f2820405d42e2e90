// The write traces' arming: the physical ranges the write ring watches (the title's
// defaults at every server start), how many ranges the boot and transition rings count,
// the boot-range switch's verdict, and the watchpoints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psx::debug {

struct WriteRange {
    uint32_t lo, hi; // physical, hi excluded
};

struct WriteTraceArming {
    std::vector<WriteRange> ranges;
    int boot_range_count = 0;
    int transition_range_count = 0;
    int env_range_count = 0;
    std::string env_error; // the boot-range switch's refusal, empty when none
    int watchpoints = 0;
};
const WriteTraceArming& write_trace_arming();
void write_trace_arm_defaults();         // the 22 default ranges; boot and transition count 1
void write_trace_add_boot_ranges(int n); // accepted boot ranges from the environment
void write_trace_refuse_boot_ranges(const std::string& why);
void watchpoints_clear();
void write_trace_reset(); // tests

} // namespace psx::debug
