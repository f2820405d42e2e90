/* The CPU probes a client arms: the program-counter probe list (at most 16 physical
 * addresses, each once), the cycle watch, and the read-trace ranges. */
#ifndef VDZ_DEBUG_PROBE_TRACES_H
#define VDZ_DEBUG_PROBE_TRACES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The title's default probe lists, added in order. */
PSX_EXPORT void pc_probe_arm_zb_intro_ot_defaults(void);
PSX_EXPORT void pc_probe_arm_zb_intro_wood_defaults(void);
PSX_EXPORT void pc_probe_arm_zb_intro_depth_defaults(void);
PSX_EXPORT void pc_probe_arm_zb_intro_wood_dl_defaults(void);
PSX_EXPORT void pc_probe_arm_zb_intro_defaults(void);
/* Adds the counters of a list (commas, blanks, tabs, line feeds; base 0; low 29 bits;
 * zeros skipped; cut to 511 characters). */
PSX_EXPORT void pc_probe_parse_list(const char* text);

PSX_END_DECLS

#ifdef __cplusplus
#include <vector>

namespace psx::debug {

struct PcProbe {
    std::vector<uint32_t> pcs;
    bool armed = false;
    uint32_t sample_limit = 32;
};
const PcProbe& pc_probe();
void pc_probe_empty(); // emptied, disarmed, limit 48
void pc_probe_add(uint32_t pc);
void pc_probe_arm();                     // armed when the list holds a counter
void pc_probe_pick_defaults(long which); // 2..5 pick a list, anything else the intro list
void pc_probe_set_sample_limit(uint32_t limit);

struct CycleWatch {
    bool armed = false;
    uint32_t anchor = 0, end = 0, hits = 16; // hits: the limit
    uint32_t hit_count = 0;
    bool in_window = false;
    uint64_t window_start = 0;
    bool seen = false; // last_phys and last_cycle hold the previous dispatch
    uint32_t last_phys = 0;
    uint64_t last_cycle = 0;
};
struct CycleWatchHit {
    uint32_t index, phys;
    uint64_t cycles; // since the window opened, or the guest cycle count without an end
};
inline constexpr uint32_t kCycleWatchHits = 1024;
const CycleWatch& cycle_watch();
void cycle_watch_arm(uint32_t anchor, uint32_t end, uint32_t hits);
// One dispatch target at a guest cycle count (the dispatch hook's first step).
void cycle_watch_observe(uint32_t target, uint64_t cycle);
const CycleWatchHit* cycle_watch_hits(); // kCycleWatchHits, hit i at i
// Disarmed and emptied; the hit limit stays.
void cycle_watch_clear();

struct ReadTraceRange {
    uint32_t lo, hi;
};
const std::vector<ReadTraceRange>& read_trace_ranges();
void read_trace_ranges_default();
inline constexpr int kReadTraceRanges = 8;
// Appends a physical range; its slot, or -1 with all 8 in use.
int read_trace_range_add(uint32_t lo, uint32_t hi);

void probe_traces_reset(); // tests

} // namespace psx::debug
#endif

#endif
