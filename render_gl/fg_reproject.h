// The reprojection method: generated frames warped from the last two real images.
#pragma once

#include <GL/glcorearb.h>

#include "render_gl/fg_records.h"

namespace psx::gl {

// Draws the frame at phase t into dst at (x, y, width, rows) times n; 0 for a fallback.
int fg_reproject(const FgFrameRecord& b, const FgFrameRecord& older, GLuint dst, int x, int y, int width, int rows,
                 int n, double t, int margin);
// Whether one of the two images holds that record's real frame.
bool rp_owns_image(int record);
// At a sequence start: the newer real frame's image.
void rp_capture_newer(int record);
void rp_free();

} // namespace psx::gl
