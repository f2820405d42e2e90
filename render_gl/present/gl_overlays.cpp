// The host's overlay images and the bezel, drawn into the window with the present program.
#include "render_gl/present/gl_overlays.h"

#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/context/gl_window.h"

namespace psx::gl {

namespace {

GLuint s_osd_tex = 0;
// Size of the storage behind s_osd_tex, which all overlay slots share. It decides between an
// update in place and a reallocation; 0 x 0 matches no valid image, so a new 1 x 1 texture is
// reallocated on its first upload.
int s_osd_w = 0, s_osd_h = 0;
GLuint s_bezel_tex = 0;

// The present program as a plain textured copy: no filter, chroma, scanlines or gamma.
void use_plain_present() {
    // Uniform values stay in the program between draws, so whatever the last picture set has to be
    // overwritten here. The sampler reads unit 0, where the caller must have bound its texture.
    gl.UseProgram(s_prog_present);
    const PresentUniforms& u = g_present_uniforms;
    gl.Uniform1i(u.tex, 0);
    gl.Uniform1f(u.gamma, 1.0f);
    gl.Uniform1i(u.sharp, 0);
    gl.Uniform1i(u.scanline, 0);
    gl.Uniform1i(u.chroma, 0);
    gl.Uniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Draws one triangle over the viewport the caller has set. A core profile needs a vertex array
// bound even when it holds no attributes. The program is unbound at the end, so use_plain_present
// must run again before another draw.
void draw_full_viewport() {
    gl.BindVertexArray(s_vao_empty);
    gl.DrawArrays(GL_TRIANGLES, 0, 3);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
}

} // namespace

int overlay_scale(int win_h) {
    // 1080 gives 2, 300 gives 0 and is raised to 1, and 4320 gives 9 and is lowered to 8.
    const int s = win_h / 480;
    return s < 1 ? 1 : s > 8 ? 8 : s;
}

OverlayRect overlay_place(int slot, int width, int height, int win_w, int win_h, float slide) {
    const int s = overlay_scale(win_h), m = 8 * s;
    const int w = width * s, h = height * s;
    switch (slot) {
        case kOverlayOsd: return {m, m, w, h};
        case kOverlayVolume:
            // Right-aligned and centred vertically. In a 1280 x 720 window a 100 x 40 image lands
            // at 1172, 340. An image too large for the window falls back to the margin instead of
            // a negative position.
            return {win_w - (w + m) > 0 ? win_w - (w + m) : m, win_h - h > 0 ? (win_h - h) / 2 : m, w, h};
        case kOverlayRewind: {
            // Tall windows scale the strip with the window; short ones keep it 1:1.
            const long long scaled = static_cast<long long>(height) * win_h;
            // The scaled height is used once it reaches 8 pixels (3840 / 480): a strip 24 high
            // becomes 54 in a 1080 window, but stays 24 in one 100 high.
            const int d = scaled >= 3840 ? static_cast<int>(scaled / 480) : height;
            // A slide of 0 puts the strip just below the window and 1 shows it whole; adding 0.5
            // rounds to the nearest pixel.
            return {0, win_h - static_cast<int>(slide * static_cast<float>(d) + 0.5f), win_w, d};
        }
        case kOverlayMenu: return {0, 0, win_w, win_h};
        case kOverlayRec: return {win_w - (w + m) > 0 ? win_w - (w + m) : m, m, w, h};
        // An unknown slot gets an empty rectangle, which gl_draw_osd_image rejects.
        default: return {};
    }
}

void draw_overlays(const OverlaySet& set, int win_w, int win_h) {
    for (int slot = 0; slot < kOverlaySlots; ++slot) {
        const OverlayImage& image = set.images[slot];
        if (!image.pixels || image.width <= 0 || image.height <= 0) continue;
        const OverlayRect r = overlay_place(slot, image.width, image.height, win_w, win_h, set.slide);
        gl_draw_osd_image(image.pixels, image.width, image.height, r.w, r.h, r.x, r.y, win_w, win_h);
    }
}

void overlay_objects_release() {
    delete_tex(s_osd_tex);
    delete_tex(s_bezel_tex);
    s_osd_w = s_osd_h = 0;
}

void gl_draw_osd_image(const uint32_t* pixels, int width, int height, int dst_w, int dst_h, int x, int y, int win_w,
                       int win_h) {
    if (!pixels || width < 1 || height < 1 || dst_w < 1 || dst_h < 1 || win_w < 1 || win_h < 1 || !s_prog_present)
        return;
    if (!s_osd_tex) {
        s_osd_tex = make_tex(GL_RGBA8, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE);
        if (!s_osd_tex) return;
        s_osd_w = s_osd_h = 0;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_osd_tex);
    if (width == s_osd_w && height == s_osd_h) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        s_osd_w = width;
        s_osd_h = height;
    }
    if (x + dst_w > win_w) dst_w = win_w - x;
    if (y + dst_h > win_h) dst_h = win_h - y;
    if (dst_w < 1 || dst_h < 1) return;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_STENCIL_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The rectangle counts from the top and GL viewports from the bottom: y 8 and height 40 in a
    // 720 window become 672.
    gl.Viewport(x, win_h - y - dst_h, dst_w, dst_h);
    use_plain_present();
    draw_full_viewport();
}

void present_bezel(int win_w, int win_h, int x, int y, int w, int h) {
    if (win_w < 1 || win_h < 1 || !s_bezel_tex || !s_prog_present) return;
    // The bezel shows only where the picture leaves part of the window free. It covers the whole
    // window, so it has to be drawn before the picture.
    if (!(x > 0 || y > 0 || w < win_w || h < win_h)) return;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_BLEND);
    gl.Viewport(0, 0, win_w, win_h);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, s_bezel_tex);
    use_plain_present();
    draw_full_viewport();
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height) {
    gl_entry("set_bezel");
    // The old bezel goes first, so a null image or a non-positive size simply removes it and
    // counts as success.
    if (s_gl_ready) delete_tex(s_bezel_tex);
    if (!rgba || width <= 0 || height <= 0) return 1;
    if (!gl_context_exists() || !s_gl_ready) return 0;
    s_bezel_tex = make_tex(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!s_bezel_tex) return 0;
    gl.BindTexture(GL_TEXTURE_2D, s_bezel_tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Unpack alignment is context state that later uploads inherit, so it returns to the GL
    // default of 4.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return 1;
}

int gl_renderer_has_bezel(void) { return s_bezel_tex ? 1 : 0; }

} // extern "C"
