// The high-resolution drawing surface and its scratch companions.
#pragma once

#include "render_gl/context/gl_procs.h"

namespace psx::gl {

// Makes s_hr_tex / s_hr_rb / s_hr_fbo and the scratch surface at s_vram_scale, retrying one
// scale lower (and lowering s_vram_scale and s_scale with it) while allocation fails. False
// when even 1x fails.
bool allocate_hr_surface();
// Deletes the surface, the scratch surfaces and their framebuffers.
void delete_hr_surface();

// The scratch surface's first size at vram scale v.
int scratch_width_for(int v);
int scratch_height_for(int v);

// Stencil bit 0 of framebuffer fbo (viewport vw x vh) from the alpha (bit 15) of its own pixels
// over the rectangle px, py, pw x ph, staged through the scratch surface. Leaves framebuffer 0
// bound, colour writes on and the stencil test off. False when the scratch cannot grow.
bool stencil_from_mask_bits(GLuint fbo, int vw, int vh, int px, int py, int pw, int ph);

} // namespace psx::gl
