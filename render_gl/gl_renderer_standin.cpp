// Stand-in for the parts of the OpenGL renderer still to come: no OpenXR.
// Those parts replace this file as a whole.
#include "render_gl/gl_swap_parts.h"
#include "render_gl/present_neighbours.h"

// ---- Around presenting: no OpenXR mirror or native surface.
namespace psx::gl {
int xr_mirror_eye() { return 0; }
bool xr_native_surface_requested() { return false; }
} // namespace psx::gl

// ---- What the swap asks of parts still to come: no OpenXR surface.
namespace psx::gl {
bool xr_native_present_take(int*) { return false; }
bool xr_submit_native_quad(const int*) { return false; }
} // namespace psx::gl
