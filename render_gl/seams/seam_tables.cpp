// The OpenGL renderer's seam tables with their idle answers; the layers above fill them.
#include "render_gl/seams/host_frontend.h"

namespace psx {
int seam_gl_present_done(int x) { return x; }

constinit GlHostSeams gl_host_seams;
} // namespace psx
