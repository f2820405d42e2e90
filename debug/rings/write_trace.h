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

inline constexpr int kWriteRangeMax = 64;
// Appends a range (both bounds reduced to 29 bits); its slot, or -1 with the table full.
int write_trace_range_add(uint32_t lo, uint32_t hi);
bool write_trace_range_remove(int slot);
// The table becomes the one range, or empty when the reduced bounds are equal.
void write_trace_range_set(uint32_t lo, uint32_t hi);
void write_trace_range_clear();

struct Watchpoint {
    uint32_t addr = 0; // as the client gave it
    uint8_t value = 0;
    bool active = false;
};
inline constexpr int kWatchpointSlots = 8;
const Watchpoint* watchpoints(); // kWatchpointSlots
// The lowest free slot takes addr and value; -1 when all are in use.
int watchpoint_add(uint32_t addr, uint8_t value);
// The lowest active slot holding exactly addr is freed; false when none.
bool watchpoint_remove(uint32_t addr);

} // namespace psx::debug
