// The post-load probe (PSX_POST_LOAD_PROBE=1): for 300 VBlanks after a save-state load,
// one line a frame on standard error with what the guest, the GPU, the CD-ROM drive and
// the interrupt paths did since the previous frame, and the PCs a stalled picture sits on.
#pragma once

#include <cstdint>

namespace psx::frontend {

inline constexpr int kPostLoadProbeVblanks = 300;

// Counters and current values one probe reads. Counters are totals; the report prints
// their growth since the previous probe. What the build does not keep reads 0.
struct ProbeSample {
    // Totals.
    uint64_t gp0 = 0;
    uint64_t vb_raised = 0, vb_delivered = 0, vb_acked = 0;
    uint64_t dirty_blocks = 0, dirty_insns = 0, dirty_pumps = 0, stores = 0;
    uint64_t chk[6] = {}; // interrupt-check path
    uint64_t ci[6] = {};  // compiled-interrupt skips
    uint64_t adv_n = 0, adv_sum = 0, adv_svc = 0;
    uint32_t adv_max = 0; // largest device-advance chunk since the last reset
    uint64_t idle_n = 0, idle_cycles = 0;
    uint64_t hz_n = 0, hz_cycles = 0;
    uint64_t cycles = 0;
    double host_ms = 0; // a millisecond clock
    // Current values.
    uint32_t live_pc = 0, ra = 0, sr = 0, cause = 0, tcb = 0;
    int32_t gp_9f8 = 0, gp_a48 = 0;
    uint32_t func = 0, store_pc = 0, idle_pc = 0, irq_pc = 0, resume_pc = 0;
    int unit_depth = 0, dispatch_depth = 0;
    uint32_t fb_w = 0, fb_h = 0, fb_x = 0, fb_y = 0;
    int disabled = 0, depth24 = 0, rect_dirty = 0;
    int cd_pending = 0, cd_command = 0, cd_delay = 0, cd_read = 0, cd_read_delay = 0, cd_xa = 0, cd_wait = 0,
        cd_boost = 0;
    uint32_t istat = 0, imask = 0;
    int in_exception = 0;
    uint64_t cooldown = 0;
};

// What the probe reads and switches; each starts as the real one.
struct ProbeNeighbours {
    void (*sample)(ProbeSample* out);
    void (*gl_probe_take)(uint64_t* swaps, uint64_t* skips, uint64_t* dirty_marks, int* forced);
    void (*gl_probe_reset)();
    void (*device_advance_diag)(bool on);
    void (*device_advance_max_reset)();
};
ProbeNeighbours& probe_neighbours();

// A save-state load with the probe switched on: baselines, totals zeroed, 300 VBlanks.
void post_load_probe_arm();
// After a save-state load: arms the probe when PSX_POST_LOAD_PROBE (read once) begins
// with "1", and says so on standard error.
void post_load_probe_on_state_loaded();
int post_load_probe_countdown();

// One probe at the end of a VBlank body while the countdown runs.
void post_load_probe_report(bool load_turbo, bool reached_present);

// Writes the frame's probe when the VBlank body ends, however it ends.
class PostLoadProbeScope {
  public:
    PostLoadProbeScope(bool& load_turbo, bool& reached_present) : turbo_(load_turbo), reached_(reached_present) {}
    PostLoadProbeScope(const PostLoadProbeScope&) = delete;
    PostLoadProbeScope& operator=(const PostLoadProbeScope&) = delete;
    ~PostLoadProbeScope() { post_load_probe_report(turbo_, reached_); }

  private:
    bool& turbo_;
    bool& reached_;
};

void post_load_probe_reset(); // tests: state and neighbours
} // namespace psx::frontend
