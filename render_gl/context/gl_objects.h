// Making the renderer's GL objects: textures, framebuffers and programs.
#pragma once

#include <GL/glcorearb.h>

namespace psx::gl {

// A 2D texture with nearest filtering, clamp-to-edge and undefined contents; 0 on failure.
GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type);
// A framebuffer with `texture` as colour attachment 0 and, when non-zero, `renderbuffer` as
// its depth-stencil attachment. 1 when complete; else prints the status, deletes it and
// returns 0. The status is kept in s_last_fbo_status either way.
int make_fbo(GLuint* fbo, GLuint texture, GLuint renderbuffer);
// Compiles and links; dual_source binds "frag" and "blend_factor" to colour 0, indices 0
// and 1. 0 (after printing the log) on any failure.
GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual_source);

// Deletes a texture or framebuffer when there is one and zeroes the name.
void delete_tex(GLuint& name);
void delete_fbo(GLuint& name);
// Clears pending GL errors so that the next check sees only what follows. Bounded: a lost
// context may report an error on every call.
void drain_gl_errors();

} // namespace psx::gl
