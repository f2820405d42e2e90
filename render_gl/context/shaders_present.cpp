// The picture on the window: the display filters, chroma smoothing, scanlines and gamma,
// and the temporal blend of two frames.
#include "render_gl/context/shader_sources.h"

#include <string>

namespace psx::gl::shaders {

// u_uv_rect is (left, top, right, bottom): the rows of the top of the viewport come from
// "top", so one rectangle serves both top-down VRAM and bottom-up window copies.
const char* const kPresentVertex = R"(#version 330 core
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    vec2 t = p * 0.5 + 0.5;
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, t.x), mix(u_uv_rect.w, u_uv_rect.y, t.y));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Shared by both fragment programs below, pasted in after their own uniforms. The dimming fades in
// between scale 1 and 2, so a picture at native size keeps its brightness. With strength 0.5 and
// scale 3 the gate is 1: the middle of a line (fract 0.5, sine 1) is untouched and its edge (sine
// 0) is halved; at scale 1.5 the edge loses only a quarter. A gamma of zero or below, or exactly
// 1, leaves the colour alone, which also avoids dividing by zero.
static const char* const kScanlineGammaSnippet = R"(
uniform int u_scanline;
uniform float u_scanline_strength;
uniform float u_scanline_lines;
uniform float u_scanline_scale;
uniform float u_gamma;
vec3 scanline(vec3 c, float v) {
    float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);
    if (u_scanline == 0 || gate <= 0.0) return c;
    return c * (1.0 - u_scanline_strength * gate * (1.0 - sin(3.14159265 * fract(v * u_scanline_lines))));
}
vec3 gamma(vec3 c) {
    if (u_gamma <= 0.0 || u_gamma == 1.0) return c;
    return pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));
}
)";

// u_sharp picks one resampler, then chroma smoothing, scanlines and gamma follow in that order. In
// sharp_bilinear at scale 4, flat_half is 0.375: a point 0.2 from the texel centre samples the
// exact centre, one at 0.45 samples at 0.8. In area_resolve a scale of 0.25 gives 2 taps per axis
// over 4 texels, and the count stops at 8. The chroma weights are 4, 2 and 1 sixteenths and add up
// to 1, while luma stays that of the unsmoothed pixel. in_rect sorts the corners first because the
// rectangle may be flipped.
static const std::string kPresentFragmentSource = std::string(R"(#version 330 core
uniform sampler2D u_tex;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform vec2 u_sharp_scale;
uniform int u_sharp;
uniform int u_chroma;
in vec2 v_uv;
out vec4 frag;
)") + kScanlineGammaSnippet + std::string(R"(
vec2 in_rect(vec2 uv) {
    return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw));
}
vec2 texels() { return max(u_tex_size, vec2(1.0)); }

// Flat inside each texel, a linear ramp 1/scale wide across its edges (needs linear filtering).
vec3 sharp_bilinear(vec2 uv) {
    vec2 size = texels();
    vec2 scale = max(u_sharp_scale, vec2(1.0));
    vec2 t = uv * size;
    vec2 from_centre = fract(t) - 0.5;
    vec2 flat_half = 0.5 - 0.5 / scale;
    vec2 f = (from_centre - clamp(from_centre, -flat_half, flat_half)) * scale + 0.5;
    return texture(u_tex, in_rect((floor(t) + f) / size)).rgb;
}

// Catmull-Rom with the two middle taps per axis folded into one bilinear fetch: 3x3 fetches.
vec3 bicubic(vec2 uv) {
    vec2 size = texels();
    vec2 s = uv * size;
    vec2 c = floor(s - 0.5) + 0.5;
    vec2 f = s - c;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 p0 = (c - 1.0) / size;
    vec2 p12 = (c + w2 / w12) / size;
    vec2 p3 = (c + 2.0) / size;
    vec2 px[3] = vec2[3](vec2(p0.x, w0.x), vec2(p12.x, w12.x), vec2(p3.x, w3.x));
    vec2 py[3] = vec2[3](vec2(p0.y, w0.y), vec2(p12.y, w12.y), vec2(p3.y, w3.y));
    vec3 sum = vec3(0.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            sum += texture(u_tex, vec2(px[i].x, py[j].x)).rgb * px[i].y * py[j].y;
    return clamp(sum, 0.0, 1.0);
}

// Minification: a box of n x n taps over the destination pixel's footprint.
vec3 area_resolve(vec2 uv) {
    vec2 scale = max(u_sharp_scale, vec2(1e-4));
    ivec2 n = ivec2(clamp(ceil(1.0 / (2.0 * scale)), vec2(1.0), vec2(8.0)));
    vec2 foot = (1.0 / scale) / texels();
    vec3 sum = vec3(0.0);
    for (int j = 0; j < n.y; ++j)
        for (int i = 0; i < n.x; ++i) {
            vec2 o = (vec2(float(i), float(j)) + 0.5) / vec2(n) - 0.5;
            sum += texture(u_tex, in_rect(uv + o * foot)).rgb;
        }
    return sum / float(n.x * n.y);
}

vec3 cbcr_of(vec3 c) {
    return vec3(0.0, dot(c, vec3(-0.168736, -0.331264, 0.5)), dot(c, vec3(0.5, -0.418688, -0.081312)));
}

void main() {
    vec3 c;
#ifdef PRESENT_PLAIN
    c = texture(u_tex, v_uv).rgb;
#else
    if (u_sharp == 1) c = sharp_bilinear(v_uv);
    else if (u_sharp == 2) c = bicubic(v_uv);
    else if (u_sharp == 3) c = area_resolve(v_uv);
    else c = texture(u_tex, v_uv).rgb;
    if (u_chroma != 0) {
        vec2 one = 1.0 / texels();
        vec2 chroma = vec2(0.0);
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                float w = float((2 - abs(i)) * (2 - abs(j))) / 16.0;
                vec3 s = (i == 0 && j == 0) ? c : texture(u_tex, in_rect(v_uv + vec2(i, j) * one)).rgb;
                chroma += cbcr_of(s).yz * w;
            }
        float y = dot(c, vec3(0.299, 0.587, 0.114));
        c = clamp(vec3(y + 1.402 * chroma.y, y - 0.344136 * chroma.x - 0.714136 * chroma.y, y + 1.772 * chroma.x),
                  0.0, 1.0);
    }
#endif
    c = gamma(scanline(c, v_uv.y));
    frag = vec4(c, 1.0);
}
)");
// Points into the string above, which must stay unmodified for as long as the pointer is used.
// Both are filled in during static initialisation, string first, so the initialiser of a static in
// another source file can't count on this pointer being set.
const char* const kPresentFragment = kPresentFragmentSource.c_str();

// The same program for pictures sampled once a pixel (no sharpening, resampling or chroma
// smoothing): a software rasteriser would otherwise run every filter on every pixel.
static const std::string kPresentPlainFragmentSource = [] {
    // Must match the first line of kPresentFragmentSource character for character, newline
    // included, because its length (18) is where that source is cut.
    const std::string version = "#version 330 core\n";
    // GLSL wants #version ahead of everything but comments and blanks, so the define can't simply
    // be put in front of the full source. The result is the version line, the define, then the
    // rest, in which main keeps just the single fetch before scanlines and gamma.
    return version + "#define PRESENT_PLAIN 1\n" + kPresentFragmentSource.substr(version.size());
}();
// Has the same lifetime and start-up order as kPresentFragment: the lambda reads the full source,
// so this must stay below it.
const char* const kPresentPlainFragment = kPresentPlainFragmentSource.c_str();

// Mode 1 snaps strongly changed pixels to the nearer frame so moving edges don't ghost.
static const std::string kBlendFragmentSource = std::string(R"(#version 330 core
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
in vec2 v_uv;
out vec4 frag;
)") + kScanlineGammaSnippet + std::string(R"(
void main() {
    vec3 p = texture(u_prev, v_uv).rgb;
    vec3 q = texture(u_curr, v_uv).rgb;
    float a = u_alpha;
    if (u_blend_mode == 1) {
        vec3 d = abs(p - q);
        float change = max(d.r, max(d.g, d.b));
        a = mix(step(0.5, u_alpha), u_alpha, 1.0 - smoothstep(0.08, 0.20, change));
    }
    frag = vec4(gamma(scanline(mix(p, q, a), v_uv.y)), 1.0);
}
)");
// In mode 1 the largest channel difference decides: up to 0.08 the blend uses u_alpha as given,
// from 0.20 on it takes one frame whole. With u_alpha 0.4 and a change of 0.3, step gives 0 and
// the previous frame shows; at 0.5 or more the current one would. A change of 0.14 is halfway, so
// 0.4 becomes 0.2. Scanlines and gamma come after the mix so they are applied once.
const char* const kBlendFragment = kBlendFragmentSource.c_str();

} // namespace psx::gl::shaders
