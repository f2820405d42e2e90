/*
 * Builds and deletes single GL objects through the gl table and reports failures as a 0 result,
 * printing a message for shaders, programs and framebuffers. The builders work on the context's
 * current bindings and do not restore them: a new texture stays bound, and a framebuffer build
 * ends with framebuffer 0 bound. They need a current context and a loaded table. The caller owns
 * each name it gets back and releases textures and framebuffers with the delete helpers here.
 */
#include "render_gl/context/gl_objects.h"

#include <cstdio>

#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"

namespace psx::gl {

namespace {

// Longer logs are cut: GL writes at most 1023 characters and the terminating null.
constexpr GLsizei kLogBytes = 1024;

// Returns a compiled shader that the caller must delete, or 0 with nothing left behind. The source
// is passed with a null length array, so it must be null-terminated.
GLuint compile(GLenum kind, const char* source) {
    GLuint shader = gl.CreateShader(kind);
    if (!shader) return 0;
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    // Zero-filled so that the printf below has a terminated string even if GL writes no log.
    char log[kLogBytes] = {};
    gl.GetShaderInfoLog(shader, kLogBytes, nullptr, log);
    std::printf("vavadadiz: GL shader compile failed: %s\n", log);
    gl.DeleteShader(shader);
    return 0;
}

} // namespace

// The name is zeroed through the reference, so a repeated call does nothing. With a name of 0 the
// gl table is not touched, which lets this run even when no entry points are loaded.
void delete_tex(GLuint& name) {
    if (name) gl.DeleteTextures(1, &name);
    name = 0;
}

void delete_fbo(GLuint& name) {
    if (name) gl.DeleteFramebuffers(1, &name);
    name = 0;
}

void drain_gl_errors() {
    // GetError hands back one recorded error per call, so one call may not be enough. After 64
    // reads the loop gives up, even if errors are still being reported.
    for (int i = 0; i < 64 && gl.GetError() != GL_NO_ERROR; ++i) {
    }
}

GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    // Only a missing name gives 0 here. An error raised by TexImage2D stays in GL's error state,
    // so a caller that needs to know drains the errors first and reads GetError afterwards.
    if (!texture) return 0;
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps. This texture has level 0 only and would count
    // as incomplete when sampled with that default.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without uploading anything, so draw, clear or upload
    // before reading. The format and type must still be a legal pair for the internal format.
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format, type, nullptr);
    return texture;
}

int make_fbo(GLuint* fbo, GLuint texture, GLuint renderbuffer) {
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    // The name is not 0, so a redirect installed in the table passes it through unchanged.
    gl.BindFramebuffer(GL_FRAMEBUFFER, name);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // One renderbuffer serves both depth and stencil, so it needs a combined depth-stencil format.
    // With 0 the framebuffer has colour only.
    if (renderbuffer)
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    // The status has to be read while the new framebuffer is still bound, since the check applies
    // to the binding and not to a name.
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    s_last_fbo_status = status;
    // With the redirect installed, this 0 lands on the present thread's current slot if there is
    // one. The framebuffer bound before the call is not put back, so callers rebind their own.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("vavadadiz: GL FBO incomplete (0x%X)\n", status);
        gl.DeleteFramebuffers(1, &name);
        if (fbo) *fbo = 0;
        return 0;
    }
    if (fbo) *fbo = name;
    return 1;
}

GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual_source) {
    // An empty table has a null CreateShader, so building without loaded entry points fails here
    // and does not call through null.
    if (!gl.CreateShader) return 0;
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
    if (!fs) {
        // The vertex shader already exists when the fragment shader fails, so it is released here
        // to leave nothing behind.
        gl.DeleteShader(vs);
        return 0;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    if (dual_source) {
        // Output locations take effect at link time, so both binds must come before LinkProgram.
        // Index 0 is the colour and index 1 the second source that dual-source blend factors read.
        gl.BindFragDataLocationIndexed(program, 0, 0, "frag");
        gl.BindFragDataLocationIndexed(program, 0, 1, "blend_factor");
    }
    gl.LinkProgram(program);
    // The shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program. This also covers the failed link below.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = GL_FALSE;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    char log[kLogBytes] = {};
    gl.GetProgramInfoLog(program, kLogBytes, nullptr, log);
    std::printf("vavadadiz: GL program link failed: %s\n", log);
    // DeleteProgram is an optional entry point; without it the failed program stays in the context
    // until that goes away.
    if (gl.DeleteProgram) gl.DeleteProgram(program);
    return 0;
}

} // namespace psx::gl
