// The private surfaces generated frames are drawn into: a VRAM-sized one and a wide one,
// made at the current scale on demand. Render thread only.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

struct FgSurface {
    GLuint fbo = 0, tex = 0, rb = 0;
    int scale = 0, wide_width = 0;
};
FgSurface& fg_gen_vram();
FgSurface& fg_gen_wide();

// 1 when the generated VRAM surface (and with wide the wide one) exists at the current scale.
int fg_surfaces_ensure(int wide);
// Clears a new surface; the next cost samples are discarded.
void fg_surface_warm(GLuint fbo);
// Nearest colour copy of a rectangle between two framebuffers; both bindings end at 0.
void fg_blit2(GLuint src, GLuint dst, int sx, int sy, int dx, int dy, int width, int height);
void fg_surfaces_free();

} // namespace psx::gl
