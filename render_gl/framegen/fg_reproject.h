// The reprojection method: generated frames warped from the last two real images.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "render_gl/framegen/fg_records.h"

namespace psx::gl {

// Draws the frame at phase t into dst at (x, y, width, rows) times n; 0 for a fallback.
int fg_reproject(const FgFrameRecord& b, const FgFrameRecord& older, GLuint dst, int x, int y, int width, int rows,
                 int n, double t, int margin);
// Builds the programs once; 0 (and the method becomes redraw) when one fails.
int rp_resources();
// Whether one of the two images holds that record's real frame.
bool rp_owns_image(int record);
// At a sequence start: the newer real frame's image.
void rp_capture_newer(int record);
// Frees every image, buffer, list and program; only with the GL context.
void rp_free();
// The HUD match flags of the last newer classification, one per primitive; null without.
const uint8_t* rp_hud_flags(uint32_t* count);

struct RpStats {
    uint64_t reprojected = 0, older = 0;
    double ms[3] = {}; // 0, classification, drawing
    int zn = 0;
    float pz_scale = 0;
};
const RpStats& rp_stats();

} // namespace psx::gl
