// The reprojection method's arithmetic on plain records: no GL.
#pragma once

#include <cstdint>
#include <vector>

#include "render_gl/framegen/fg_camera_fit.h"
#include "render_gl/framegen/fg_records.h"

namespace psx::gl {

// Pixel classes of a classification buffer.
enum RpClass : int { kRpCopy = 0, kRpWorld = 1, kRpNoWarp = 2, kRpMatched2D = 3, kRpFar = 4 };
inline constexpr float kRpFarInverseDepth = 1e-6f;
inline constexpr int kRpFloatsPerVertex = 5; // x, y (buffer texels), inverse depth, class, view

// How the record's source depths relate to its recorded depths: the median ratio of the
// vertices that have both (at least 1 each), once there are more than 15; else 1.
float rp_pz_scale(const FgFrameRecord& rec);
// Whether B's triangle i moves on its own: all three vertices placed by object with a view,
// and at least one lies, taken back to A by its view's camera, farther than 4 % of its depth
// (plus 1) from its own A position.
int rp_is_car(const FgPrimList& b, const CamFitResult& fit, const CamVertex* vertices, uint32_t i);
// Two class-0 triangles over (x0, y0)-(x1, y1); 0 when the list cannot grow.
int rp_push_quad(std::vector<float>& list, float x0, float y0, float x1, float y1);
int rp_float_cmp(const void* a, const void* b);

// One vertex of the placed record, for classifying the older one.
struct RpVertexMapEntry {
    uint32_t id;
    uint8_t placement;
    int8_t view;
};
int rp_vm_cmp(const void* a, const void* b);

// Per view: mean x and y offsets and projection distance of B's camera-placed vertices, and
// whether it has any; (0, 0, 1, 0) without.
struct RpViewProjection {
    float v[FG_CAM_VIEWS][4];
};
RpViewProjection rp_view_projections(const FgPrimList& b, const CamVertex* vertices);
// The largest view rectangle area of the fit.
float rp_largest_view_area(const CamFitResult& fit);

// What a classification list is built from.
struct RpClassifyInput {
    const FgFrameRecord* b;
    const FgFrameRecord* older; // may be invalid
    const CamFitResult* fit;
    const CamVertex* vertices; // three per primitive of b
    const uint8_t* hud_flags;  // one per primitive of b, or null
    const RpViewProjection* views;
    int margin;
    float largest; // largest view area
    float pz_scale;
};
// The newer frame's list, in buffer texels (twice the display pixels); 0 when it cannot grow.
int rp_classify_newer(const RpClassifyInput& in, std::vector<float>& list);
// The older frame's list; 0 when the older record is invalid or the list cannot grow.
int rp_classify_older(const RpClassifyInput& in, std::vector<float>& list);

} // namespace psx::gl
