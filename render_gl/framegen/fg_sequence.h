// The generated sequence: after a planned present the real frame is held, n generated frames
// are drawn at regular due times by the render thread's timer, and the held frame follows.
// Render thread only.
#pragma once

#include <cstdint>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_records.h"

namespace psx::gl {

struct FgSequencePlan {
    int n = 0;
    int older = -1, newer = -1;
    int placed = -1; // the record the fit places (B)
    uint64_t arrival_ns = 0;
    double period_s = 0, refresh_hz = 0;
    uint64_t backpressure = 0;
};

// Steps of the start: capture the real frame of this present, set the sequence up and tick.
void fg_sequence_start(const FgSequencePlan& plan, int op, const uint8_t* payload, uint32_t len);
// The timer callback: the next due time, 0 when no sequence runs.
uint64_t fg_tick(void* user, uint64_t now_ns);
// Shows the held real frame and ends the sequence.
void fg_present_real();
// Ends a running sequence early (counted as flushed when frames were left).
void fg_sequence_flush();
bool fg_sequence_active();
int fg_sequence_planned();
// The context goes to another thread.
void fg_sequence_handover();
// Frame generation was switched off: the surfaces and the held target go.
void fg_sequence_release();

// The share of a record's view area drawn by unsourced triangles after the first sourced one
// (the part the fit cannot place); 0 without a view area.
double fg_unplaced_share(const FgFrameRecord& rec, const CamFitResult& fit);
// The phase of each generated frame drawn, for a test's drawer; null restores the real one.
using FgDrawFn = bool (*)(double phase, uint64_t now_ns);
void fg_sequence_set_drawer(FgDrawFn draw);
// The sequence's step in ns (tests).
uint64_t fg_sequence_step_ns();

} // namespace psx::gl
