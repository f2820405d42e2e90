/*
 * Keeps the reasons for which the host is paused on a fixed stack and times steps of the guest. A
 * step pops the top reason and arms a countdown; each host frame ticks it, and the tick that
 * reaches zero pushes "debug" again.
 */
#include "frontend/menus/host_menus.h"

namespace {
struct PauseStack {
    int depth = 0;
    const char* reasons[psx::frontend::kHostPauseMaxDepth] = {};
    PsxHostPauseRefuseProbe probe = nullptr;
    int step_frames = 0; // host frames until a step's pause is pushed; 0: no step under way
};
PauseStack s_pause;
} // namespace

namespace psx::frontend {

void host_pause_reset() { s_pause = PauseStack{}; }

void host_pause_step_tick() {
    // With two frames the first tick leaves 1 and the second reaches 0 and pushes; the probe or a
    // full stack can still refuse it.
    if (s_pause.step_frames > 0 && --s_pause.step_frames == 0) psx_host_pause_push("debug");
}

} // namespace psx::frontend

int psx_host_pause_push(const char* reason) {
    if (s_pause.probe && s_pause.probe(reason)) return 0;
    if (s_pause.depth >= psx::frontend::kHostPauseMaxDepth) return 0;
    s_pause.reasons[s_pause.depth++] = reason ? reason : "host";
    return 1;
}

void psx_host_pause_pop(void) {
    if (s_pause.depth <= 0) return;
    s_pause.reasons[--s_pause.depth] = nullptr;
}

int psx_host_pause_depth(void) { return s_pause.depth; }

int psx_host_pause_step(int frames) {
    if (frames < 1) return 0;
    psx_host_pause_pop();
    s_pause.step_frames = frames;
    return 1;
}

const char* psx_host_pause_reason(void) { return s_pause.depth > 0 ? s_pause.reasons[s_pause.depth - 1] : nullptr; }

void psx_host_pause_set_refuse_probe(PsxHostPauseRefuseProbe probe) { s_pause.probe = probe; }
