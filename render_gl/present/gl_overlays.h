// Where the host's overlay images go on the window, and the textures they and the bezel
// are drawn from.
#pragma once

#include "render_gl/present/gl_swap_parts.h"

namespace psx::gl {

// A window rectangle measured from the top-left corner.
struct OverlayRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Integer overlay scale for a window H pixels high: H/480 held within 1..8.
int overlay_scale(int win_h);
// Where slot's image of width x height goes in a W x H window (slide: the rewind strip's).
OverlayRect overlay_place(int slot, int width, int height, int win_w, int win_h, float slide);
// Each slot with an image of positive size, in order, at its place.
void draw_overlays(const OverlaySet& set, int win_w, int win_h);
// Deletes the OSD and bezel textures.
void overlay_objects_release();

} // namespace psx::gl
