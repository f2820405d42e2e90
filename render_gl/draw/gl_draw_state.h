// The drawing state the backend's setters keep and the batching layer reads.
#pragma once

#include <cstdint>

namespace psx::gl {

struct DrawState {
    bool semi_enabled = false;
    int semi_mode = 0; // 0..3
    bool set_mask = false;
    bool check_mask = false;
    uint32_t texture_window = 0; // mask x, mask y, offset x, offset y: 5 bits each
    int mod_r = 128, mod_g = 128, mod_b = 128;
    bool raw = false;
    bool dither = false;
    // Consumed by the next triangle.
    bool precise = false;
    float px[3] = {}, py[3] = {};
    bool perspective = false;
    float q[3] = {};
    bool depth = false;
    float z[3] = {};
    bool projected_uv = false;
    float pu[3] = {}, pv[3] = {};
    // Set for the duration of one call.
    bool shaded = false;
    bool sprite = false;
    int texture_filter = 0; // 0 nearest, 1 bilinear, 2 stable, 3 edge-directed
    int area_x0 = 0, area_y0 = 0, area_x1 = 1023, area_y1 = 511;
    int offset_x = 0, offset_y = 0;

    // The mode every draw passes to batching: -1 when opaque.
    int semi() const { return semi_enabled ? semi_mode : -1; }
};

extern DrawState s_draw;

} // namespace psx::gl
