/*
 * Holds the settings of three debugging aids: a list of probed program counters, a watch that
 * times dispatches in guest cycles, and a list of address ranges for read tracing. Probe addresses
 * are gathered from presets or text and take effect with a separate arming call. The cycle watch
 * does its own recording, fed one dispatch target at a time, and disarms itself when it has enough
 * hits. The three share no state except a common reset.
 */
#include "debug/rings/probe_traces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace psx::debug {
namespace {

constexpr size_t kProbeCapacity = 16;
PcProbe s_probe;
CycleWatch s_cycle;
CycleWatchHit s_cycle_hits[kCycleWatchHits];
std::vector<ReadTraceRange> s_read_ranges;

// Appends without emptying or arming, so presets add up. Presets 2 and 3 have eight different
// addresses each and together fill all 16 places; anything added after that is dropped until
// pc_probe_empty.
void add_all(std::initializer_list<uint32_t> pcs) {
    for (uint32_t pc : pcs) pc_probe_add(pc);
}

} // namespace

const PcProbe& pc_probe() { return s_probe; }

void pc_probe_empty() {
    s_probe.pcs.clear();
    s_probe.armed = false;
    s_probe.sample_limit = 48;
}

void pc_probe_add(uint32_t pc) {
    // A full list and a duplicate are both ignored silently. The address is compared as given, so
    // callers must pass one consistent form; the text parser masks to physical addresses first.
    if (s_probe.pcs.size() >= kProbeCapacity) return;
    if (std::find(s_probe.pcs.begin(), s_probe.pcs.end(), pc) != s_probe.pcs.end()) return;
    s_probe.pcs.push_back(pc);
}

void pc_probe_set_sample_limit(uint32_t limit) { s_probe.sample_limit = limit; }

// An empty list cannot be armed. Adding addresses later does not arm it either, so call this after
// the last add.
void pc_probe_arm() { s_probe.armed = !s_probe.pcs.empty(); }

void pc_probe_pick_defaults(long which) {
    switch (which) {
        case 2: pc_probe_arm_zb_intro_ot_defaults(); break;
        case 3: pc_probe_arm_zb_intro_wood_defaults(); break;
        case 4: pc_probe_arm_zb_intro_depth_defaults(); break;
        case 5: pc_probe_arm_zb_intro_wood_dl_defaults(); break;
        default: pc_probe_arm_zb_intro_defaults(); break;
    }
}

const CycleWatch& cycle_watch() { return s_cycle; }
void cycle_watch_arm(uint32_t anchor, uint32_t end, uint32_t hits) {
    s_cycle = CycleWatch{};
    std::memset(s_cycle_hits, 0, sizeof s_cycle_hits);
    s_cycle.armed = true;
    s_cycle.anchor = anchor;
    s_cycle.end = end;
    s_cycle.hits = hits;
}

// With an end address, a hit is the time from anchor to end: anchor at cycle 1,000 and end at
// 1,500 record 500. With end 0, each arrival at the anchor records the cycle itself. Targets are
// compared as physical addresses, so mirrors match.
void cycle_watch_observe(uint32_t target, uint64_t cycle) {
    CycleWatch& w = s_cycle;
    if (!w.armed) return;
    const uint32_t p = target & 0x1FFFFFFFu;
    // Compiled code and the interpreter may both report one dispatch.
    if (w.seen && p == w.last_phys && cycle == w.last_cycle) return;
    w.seen = true;
    w.last_phys = p;
    w.last_cycle = cycle;
    const uint32_t anchor = w.anchor & 0x1FFFFFFFu;
    const uint32_t end = w.end & 0x1FFFFFFFu;
    const auto hit = [&](uint64_t cycles) {
        // Hits beyond the table are counted but not stored, so the limit still works when it is
        // larger than the table.
        if (w.hit_count < kCycleWatchHits) s_cycle_hits[w.hit_count] = {w.hit_count, p, cycles};
        if (++w.hit_count >= w.hits) w.armed = false;
    };
    if (w.end != 0) {
        if (!w.in_window) {
            // Anchors met while a window is open are ignored, so the time runs from the first one.
            if (p == anchor) {
                w.in_window = true;
                w.window_start = cycle;
            }
        } else if (p == end) {
            w.in_window = false;
            hit(cycle - w.window_start);
        }
    } else if (p == anchor && w.hit_count < w.hits) {
        hit(cycle);
    }
}

const CycleWatchHit* cycle_watch_hits() { return s_cycle_hits; }

void cycle_watch_clear() {
    // The hit limit outlives the clearing; it is saved first because the assignment overwrites the
    // whole struct.
    const uint32_t limit = s_cycle.hits;
    s_cycle = CycleWatch{};
    s_cycle.hits = limit;
    std::memset(s_cycle_hits, 0, sizeof s_cycle_hits);
}

const std::vector<ReadTraceRange>& read_trace_ranges() { return s_read_ranges; }
// Replaces the whole list, whereas read_trace_range_add appends and returns the new index, or -1
// when full.
void read_trace_ranges_default() { s_read_ranges = {{0x1F801800u, 0x1F801804u}, {0x1F801070u, 0x1F801078u}}; }

int read_trace_range_add(uint32_t lo, uint32_t hi) {
    if (static_cast<int>(s_read_ranges.size()) >= kReadTraceRanges) return -1;
    s_read_ranges.push_back({lo & 0x1FFFFFFFu, hi & 0x1FFFFFFFu});
    return static_cast<int>(s_read_ranges.size()) - 1;
}

void probe_traces_reset() {
    s_probe = PcProbe{};
    s_cycle = CycleWatch{};
    s_read_ranges.clear();
}

} // namespace psx::debug

extern "C" {

void pc_probe_arm_zb_intro_ot_defaults(void) {
    psx::debug::add_all({0x44580, 0x440A0, 0x44120, 0x44154, 0x441A8, 0x441C0, 0x44268, 0x44DA4});
}
void pc_probe_arm_zb_intro_wood_defaults(void) {
    psx::debug::add_all({0x6A52C, 0x6A564, 0x6A57C, 0x6A590, 0x6A5B4, 0x6A610, 0x6A69C, 0x6A6B8});
}
void pc_probe_arm_zb_intro_depth_defaults(void) {
    psx::debug::add_all({0x6A608, 0x23094, 0x53E10, 0x440A0, 0x44580, 0x441A8, 0x52F98, 0x444EC, 0x44DA4});
}
void pc_probe_arm_zb_intro_wood_dl_defaults(void) {
    psx::debug::add_all({0x6AAF0, 0x6AB58, 0x6ACE0, 0x6A52C, 0x6A608, 0x6AE90, 0x6AD20, 0x44580});
}
void pc_probe_arm_zb_intro_defaults(void) {
    psx::debug::add_all({0x44580, 0x44C80, 0x44CB0, 0x44CDC, 0x44D10, 0x44D18, 0x44DA4, 0x44E58, 0x44EC8});
}

void pc_probe_parse_list(const char* text) {
    if (!text) return;
    // Works on a copy because strtok_r writes terminators into its input. Text past 511 characters
    // is ignored.
    std::string list = std::string(text).substr(0, 511);
    char* rest = nullptr;
    for (char* tok = strtok_r(list.data(), ", \t\n", &rest); tok; tok = strtok_r(nullptr, ", \t\n", &rest)) {
        // Base 0 accepts 0x hex, plain decimal and leading-zero octal. 0x80044580 becomes 0x44580,
        // so both spellings add one entry. A token that is not a number parses as 0 and is
        // skipped.
        const uint32_t pc = static_cast<uint32_t>(std::strtoul(tok, nullptr, 0)) & 0x1FFFFFFFu;
        if (pc) psx::debug::pc_probe_add(pc);
    }
}

} // extern "C"
