// The high-resolution drawing surface and its scratch companions.
#pragma once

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

} // namespace psx::gl
