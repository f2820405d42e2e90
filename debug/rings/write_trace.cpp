/*
 * One arming record and a fixed watchpoint table hold what the write traces watch; callers change
 * them through these functions and read them through const access. Ranges form a packed list whose
 * slot is the current position, while a watchpoint keeps its slot until freed. The record's
 * watchpoint count mirrors the active flags, so both change together.
 */
#include "debug/rings/write_trace.h"

namespace psx::debug {
namespace {
WriteTraceArming s_arming;
Watchpoint s_watch[kWatchpointSlots];
} // namespace

int write_trace_range_add(uint32_t lo, uint32_t hi) {
    if (static_cast<int>(s_arming.ranges.size()) >= kWriteRangeMax) return -1;
    s_arming.ranges.push_back({lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu});
    return static_cast<int>(s_arming.ranges.size()) - 1;
}

bool write_trace_range_remove(int slot) {
    if (slot < 0 || slot >= static_cast<int>(s_arming.ranges.size())) return false;
    // Later ranges move down one, so slot numbers handed out for them earlier no longer fit.
    s_arming.ranges.erase(s_arming.ranges.begin() + slot);
    return true;
}

void write_trace_range_set(uint32_t lo, uint32_t hi) {
    s_arming.ranges.clear();
    if ((lo & 0x1FFFFFFFu) != (hi & 0x1FFFFFFFu)) s_arming.ranges.push_back({lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu});
}

void write_trace_range_clear() { s_arming.ranges.clear(); }

const Watchpoint* watchpoints() { return s_watch; }

int watchpoint_add(uint32_t addr, uint8_t value) {
    for (int i = 0; i < kWatchpointSlots; ++i) {
        // An address already watched is not looked for, so adding it twice takes two slots and
        // needs two removals.
        if (s_watch[i].active) continue;
        s_watch[i] = {addr, value, true};
        ++s_arming.watchpoints;
        return i;
    }
    return -1;
}

bool watchpoint_remove(uint32_t addr) {
    for (Watchpoint& w : s_watch) {
        if (!w.active || w.addr != addr) continue;
        // Address and value stay behind, so readers must test active first.
        w.active = false;
        --s_arming.watchpoints;
        return true;
    }
    return false;
}

const WriteTraceArming& write_trace_arming() { return s_arming; }

void write_trace_arm_defaults() {
    s_arming.ranges = {{0x79EB0, 0x79EC0},   {0x79DF0, 0x79E04}, {0xE044, 0xE054},   {0x66940, 0x66954},
                       {0x1B6810, 0x1B6830}, {0x7514, 0x7518},   {0x7528, 0x7530},   {0x755A, 0x755C},
                       {0x7520, 0x7524},     {0x74A4, 0x74A8},   {0x75C0, 0x75C8},   {0x74B8, 0x74C0},
                       {0x72F0, 0x72F4},     {0xB9D0, 0xB9F0},   {0x66BC0, 0x66BD0}, {0x97420, 0x97430},
                       {0xB4E2C, 0xB4E40},   {0xB4E50, 0xB4E68}, {0xB4ECC, 0xB4ED4}, {0xE3880, 0xE3888},
                       {0x13AF50, 0x13AF60}, {0x7260, 0x7270}};
    // Set rather than added to, so boot ranges counted before this call are lost; adding 3
    // afterwards gives 4.
    s_arming.boot_range_count = 1;
    s_arming.transition_range_count = 1;
}

void write_trace_add_boot_ranges(int n) {
    s_arming.env_error.clear();
    s_arming.boot_range_count += n;
    s_arming.transition_range_count += n;
    s_arming.env_range_count = n;
}

void write_trace_refuse_boot_ranges(const std::string& why) {
    s_arming.env_error = why;
    s_arming.env_range_count = 0;
}

void watchpoints_clear() {
    s_arming.watchpoints = 0;
    for (Watchpoint& w : s_watch) w = Watchpoint{};
}

void write_trace_reset() {
    s_arming = WriteTraceArming{};
    // The table lives outside the record, so it is emptied separately.
    for (Watchpoint& w : s_watch) w = Watchpoint{};
}

} // namespace psx::debug
