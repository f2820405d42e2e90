// The redraw method's replay of a closed frame record (render thread, GL).
#pragma once

#include <cstdint>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_records.h"

namespace psx::gl {

// Draws `rec` into the current targets at phase t (0: fit frame A, 1: fit frame B); other,
// when given, is the record its 2D primitives are interpolated towards. wide_fbo is the
// framebuffer standing in for the record's wide surface, 0 none. With no placement for the
// record the frame is drawn as recorded.
void fg_replay(const FgFrameRecord* other, const FgFrameRecord* rec, unsigned wide_fbo, double t);
// A replayed triangle's corners: rounded to whole pixels for the draw and, when rounding
// changed any, in 16.16 for the precise state; true when it did.
bool fg_replay_round(const float* xs, const float* ys, int32_t rounded[6], int32_t fixed[6]);
// The reprojection already drew this frame: fills, rectangles, lines and wide clears stay.
void fg_replay_set_reprojected(bool on);
// The strips the last placement uncovered at the views' edges.
const CamEdgeGaps& fg_replay_gaps();
// The last fit the planner made and the room of its vertex array (vertices, not bytes).
void fg_fit_state(CamFitResult** result, const CamVertex** vertices, uint32_t* room);

} // namespace psx::gl
