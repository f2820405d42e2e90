// Flat and textured drawing at the internal scale: the console's texel, CLUT, window,
// mask and dither rules, with the filters, HD replacements, PGXP depth, wide stretch and
// bloom-source passes layered on top.
#include "render_gl/context/shader_sources.h"

#include <string>

namespace psx::gl::shaders {

// Native VRAM pixels to clip space, with the native-wide stretch and PGXP depth.
static const char* const kTransformSnippet = R"(
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_zbias;
float stretch_x(float x) {
    if (u_xscale < 0.0) {
        float s = -u_xscale;
        float h = u_xhalf / s;
        float lo = u_xcenter - h;
        float hi = u_xcenter + h;
        if (x < lo) return lo - (lo - x) * s;
        if (x > hi) return hi + (x - hi) * s;
        return x;
    }
    return (x - u_xcenter) * u_xscale + u_xcenter;
}
// Clip-space depth of a GTE SZ, -1 near to 1 far: SZ 256 sits mid-range and nothing with a
// positive SZ reaches the near plane. The bias pulls the colour pass nearer than the depth pass.
float depth_of(float sz) {
    float biased = sz * (1.0 - u_zbias) - (u_zbias > 0.0 ? 48.0 : 0.0);
    return 1.0 - 512.0 / (max(biased, 1.0) + 256.0);
}
vec4 clip_of(float x, float y, float z) {
    return vec4((x + u_shift + u_xoff) / u_xhalf - 1.0, (y + u_shift) / 256.0 - 1.0, z, 1.0);
}
)";

// The console's 4x4 dither, on the native grid (1) or the surface's pixels (2), written back
// in the surface's colour basis.
static const char* const kDitherSnippet = R"(
uniform int u_dither;
uniform int u_accurate;
const int kDither[16] = int[16](-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2);
vec3 dither(vec3 c, vec2 native) {
    ivec2 p = u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(native));
    float offset = float(kDither[(p.y & 3) * 4 + (p.x & 3)]);
    // The tolerance keeps an exact 8-bit value from flooring one below itself.
    vec3 k = clamp(floor((floor(c * 255.0 + 1.0 / 256.0) + offset) / 8.0), 0.0, 31.0);
    return u_accurate != 0 ? k * (8.0 / 255.0) : k / 31.0;
}
)";

// The fourth colour component packs four fields, and main unpacks them in three ranges. From 0 up,
// a = mask + 2 * (SZ + 65536 * cp + 131072 * dith). For example 139265 gives code 69632 and mask
// 1, hence cp 1 and SZ 4096, so w is 4 and the unbiased depth is 1 - 512 / 4352, about 0.88. The
// largest packed value, 524287, is still an exact float. Below -1.5 the bit form applies, and
// anything between, such as -1, marks a depth-clearing vertex placed at the far plane. A vertex
// without SZ goes to the near plane, -1.
static const std::string kFlatVertexSource = std::string(R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
noperspective out vec3 v_col_affine;
smooth out vec3 v_col_persp;
noperspective out vec2 v_native;
noperspective out float v_3d;
flat out int v_cp;
flat out int v_dith;
flat out float v_mask;
)") + kTransformSnippet + std::string(R"(
void main() {
    float a = a_col.a;
    float m = 0.0;
    int cp = 0;
    int dith = 0;
    float sz = 0.0;
    bool clear_depth = false;
    if (a >= 0.0) {
        float code = floor(a / 2.0);
        m = a - 2.0 * code;
        if (code >= 131072.0) {
            dith = 1;
            code -= 131072.0;
        }
        cp = code >= 65536.0 ? 1 : 0;
        sz = code - 65536.0 * float(cp);
    } else if (a < -1.5) {
        // Far vertex: SZ too large for the packed form, so the fields sit in the low bits
        // of the float (SZ + 2) itself.
        int bits = floatBitsToInt(a);
        m = float(bits & 1);
        cp = (bits >> 1) & 1;
        dith = (bits >> 2) & 1;
        sz = intBitsToFloat(bits & 0x7FFFFFF8) - 2.0;
    } else {
        clear_depth = true;
    }
    bool is3d = !clear_depth && sz > 0.5;
    float depth = clear_depth ? 1.0 : (is3d ? depth_of(sz) : -1.0);
    float x = stretch_x(a_pos.x);
    vec4 pos = clip_of(x, a_pos.y, depth);
    if (cp != 0 && is3d) {
        float w = sz / 1024.0;
        pos = vec4(pos.xyz * w, w);
    }
    gl_Position = pos;
    v_col_affine = a_col.rgb;
    v_col_persp = a_col.rgb;
    v_native = vec2(x, a_pos.y);
    v_3d = is3d ? 1.0 : 0.0;
    v_cp = cp;
    v_dith = dith;
    v_mask = m;
}
)");
// The pointer looks into the string above, so that string must be defined first and never
// modified: definitions in one file initialise in order. Code that runs during another file's
// static initialisation may still read null here. In the shared transform, u_zbias lowers SZ
// before the depth is computed: with 0.02, SZ 1000 becomes 980 - 48 = 932 and its depth about
// 0.569 instead of 0.592, so a surface drawn again with the bias lands in front of its own
// unbiased depth. The floor of 1 keeps very small SZ values from going negative.
const char* const kFlatVertex = kFlatVertexSource.c_str();

// A non-zero u_bcls ends the shader before any colour work: 2 writes black with zero alpha for
// every fragment, and any other value does so only for 3D fragments or when u_badd is set,
// discarding the rest. Otherwise dithering needs both the uniform and the vertex flag. As an
// example, a channel of 101 at native (0, 0) gets offset -4 and becomes floor(97 / 8) = 12, while
// at (0, 3) it gets +3 and becomes 13, written as 104/255 when u_accurate is set and 13/31 when it
// is not. Alpha carries the mask bit unchanged.
static const std::string kFlatFragmentSource = std::string(R"(#version 330 core
noperspective in vec3 v_col_affine;
smooth in vec3 v_col_persp;
noperspective in vec2 v_native;
noperspective in float v_3d;
flat in int v_cp;
flat in int v_dith;
flat in float v_mask;
uniform int u_bcls;
uniform int u_badd;
out vec4 frag;
)") + kDitherSnippet + std::string(R"(
void main() {
    if (u_bcls != 0) {
        if (u_bcls == 2 || v_3d > 0.5 || u_badd != 0) {
            frag = vec4(0.0);
            return;
        }
        discard;
    }
    vec3 c = v_cp != 0 ? v_col_persp : v_col_affine;
    if (u_dither != 0 && v_dith != 0) c = dither(c, v_native);
    frag = vec4(c, v_mask);
}
)");
// The in declarations must agree with the outs of kFlatVertex in name, type and interpolation
// qualifier, or the two will not link as a program. The colour travels twice, once linear in
// screen space and once perspective-correct, because a qualifier is fixed at compile time while
// the choice is made per triangle by v_cp. Flat values come from a single vertex of the triangle,
// yet each vertex computes its own w from its own cp bit, so all three vertices need the same
// flags for the two to agree.
const char* const kFlatFragment = kFlatFragmentSource.c_str();

// Alpha is packed differently here than in the flat shader, so the two vertex formats can't be
// swapped: values from -0.5 to 1.5 mean no SZ at all. For example -67584 gives cp 1 and SZ 2048,
// so w is 2. A positive a_q takes precedence and sets w to 1 / a_q, even for a vertex without SZ.
// Multiplying xyz by w leaves the screen position unchanged after the divide and affects only the
// smooth outputs. a_semi holds the blend code in its low three bits and the dither flag above
// them: 12 means code 4 with dithering.
static const std::string kTexVertexSource = std::string(R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_page;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_window;
layout(location = 11) in vec4 a_hd_src;
layout(location = 12) in float a_hd_mode;
layout(location = 13) in float a_filter;
noperspective out vec2 v_uv_affine;
smooth out vec2 v_uv_persp;
noperspective out vec3 v_col_affine;
smooth out vec3 v_col_persp;
noperspective out vec2 v_native;
noperspective out float v_3d;
flat out int v_persp_uv;
flat out int v_cp;
flat out ivec2 v_page;
flat out ivec2 v_clut;
flat out int v_tdepth;
flat out int v_raw;
flat out ivec4 v_limits;
flat out int v_semi;
flat out int v_dith;
flat out int v_window;
flat out vec4 v_hd_src;
flat out int v_hd_mode;
flat out int v_filter;
)") + kTransformSnippet + std::string(R"(
void main() {
    // PGXP vertices carry -(SZ + 65536 * cp) in alpha, or the bit form above 1.5.
    float a = a_col.a;
    int cp = 0;
    float sz = 0.0;
    if (a < -0.5) {
        float v = -a;
        cp = v >= 65536.0 ? 1 : 0;
        sz = v - 65536.0 * float(cp);
    } else if (a > 1.5) {
        int bits = floatBitsToInt(a);
        cp = (bits >> 1) & 1;
        sz = intBitsToFloat(bits & ~7) - 2.0;
    }
    bool is3d = sz > 0.5;
    float x = stretch_x(a_pos.x);
    vec4 pos = clip_of(x, a_pos.y, is3d ? depth_of(sz) : -1.0);
    bool persp_uv = a_q > 0.0;
    float w = 1.0;
    if (persp_uv) w = 1.0 / a_q;
    else if (cp != 0 && is3d) w = sz / 1024.0;
    gl_Position = vec4(pos.xyz * w, w);
    v_uv_affine = a_uv;
    v_uv_persp = a_uv;
    v_col_affine = a_col.rgb;
    v_col_persp = a_col.rgb;
    v_native = vec2(x, a_pos.y);
    v_3d = is3d ? 1.0 : 0.0;
    v_persp_uv = persp_uv ? 1 : 0;
    v_cp = cp;
    v_page = ivec2(round(a_page));
    v_clut = ivec2(round(a_clut));
    v_tdepth = int(round(a_depth));
    v_raw = int(round(a_raw));
    v_limits = ivec4(round(a_limits));
    int semi = int(round(a_semi));
    v_semi = semi & 7;
    v_dith = semi >> 3;
    v_window = int(round(a_window));
    v_hd_src = a_hd_src;
    v_hd_mode = int(round(a_hd_mode));
    v_filter = int(round(a_filter));
}
)");
// Vertices pass through stretch_x before the clip transform, and v_native receives the stretched
// x, so the dither grid follows the picture as drawn. A negative u_xscale leaves a middle band
// alone and stretches only what lies outside it. With u_xscale -1.5, u_xhalf 768 and u_xcenter
// 512, the band runs from 0 to 1024: x 1000 stays put, while 1100 moves to 1024 + 76 * 1.5 = 1138.
// A positive value scales everything about the centre, and 1 changes nothing. Integer fields
// arrive as floats and are rounded, so a slight interpolation or conversion error can't drop them
// to the next lower number.
const char* const kTexVertex = kTexVertexSource.c_str();

// Derivatives are taken at the top of main, before any branch or discard, because GLSL leaves them
// undefined in non-uniform control flow; the replacement image is therefore sampled with
// textureGrad. The nearest texel is resolved first, and without a replacement a zero word is
// discarded before filtering, so filters never grow a sprite's outline. Window example: v_window
// 1025 has mask 8 and offset 8 in x, turning texel 21 into 29. At 4 bits per texel, texel 21 lies
// in the word at page x + 5, bits 4 to 7, and that index selects the CLUT entry.
static const std::string kTexFragmentSource = std::string(R"(#version 330 core
noperspective in vec2 v_uv_affine;
smooth in vec2 v_uv_persp;
noperspective in vec3 v_col_affine;
smooth in vec3 v_col_persp;
noperspective in vec2 v_native;
noperspective in float v_3d;
flat in int v_persp_uv;
flat in int v_cp;
flat in ivec2 v_page;
flat in ivec2 v_clut;
flat in int v_tdepth;
flat in int v_raw;
flat in ivec4 v_limits;
flat in int v_semi;
flat in int v_dith;
flat in int v_window;
flat in vec4 v_hd_src;
flat in int v_hd_mode;
flat in int v_filter;
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform float u_shift;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform int u_aniso;
uniform int u_bcls;
out vec4 frag;
out vec4 blend_factor;
)") + kDitherSnippet + std::string(R"(
// VRAM addresses wrap; a texture smaller than VRAM (a texture bank) reads 0 beyond its edge.
uint word_at(usampler2D s, ivec2 p) {
    p = ivec2(p.x & 1023, p.y & 511);
    ivec2 size = textureSize(s, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
    return texelFetch(s, p, 0).r;
}

bool has_window() { return (v_window & 1023) != 0; }

// Texel position within the page: the window replaces the masked bits, else the limits
// clamp. The smoothing filters clamp before wrapping so their taps never leave the sprite.
ivec2 texel_pos(ivec2 t, bool clamp_first) {
    if (has_window()) {
        t &= 255;
        ivec2 mask = ivec2(v_window & 31, (v_window >> 5) & 31) * 8;
        ivec2 offset = ivec2((v_window >> 10) & 31, (v_window >> 15) & 31) * 8;
        return (t & ~mask) | (offset & mask);
    }
    if (clamp_first) return clamp(t, v_limits.xy, v_limits.zw) & 255;
    return clamp(t & 255, v_limits.xy, v_limits.zw);
}

uint word_of_texel(ivec2 t) {
    if (v_tdepth == 0) {
        uint w = word_at(u_vram, v_page + ivec2(t.x >> 2, t.y));
        uint index = (w >> uint((t.x & 3) * 4)) & 15u;
        return word_at(u_palette, v_clut + ivec2(int(index), 0));
    }
    if (v_tdepth == 1) {
        uint w = word_at(u_vram, v_page + ivec2(t.x >> 1, t.y));
        uint index = (w >> uint((t.x & 1) * 8)) & 255u;
        return word_at(u_palette, v_clut + ivec2(int(index), 0));
    }
    return word_at(u_vram, v_page + t);
}

uint fetch(ivec2 t, bool clamp_first) { return word_of_texel(texel_pos(t, clamp_first)); }

vec3 colour_of(uint w) {
    vec3 k = vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u));
    return u_accurate != 0 ? k * (8.0 / 255.0) : k / 31.0;
}
float stp_of(uint w) { return float((w >> 15) & 1u); }

// Four neighbours toward the sub-texel offset; transparent ones lose their weight.
void bilinear(vec2 uvs, ivec2 e, inout vec3 col, inout float stp) {
    vec2 f = uvs - vec2(e) - 0.5;
    ivec2 s = ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
    vec2 d = abs(f);
    ivec2 offs[4] = ivec2[4](ivec2(0), ivec2(s.x, 0), ivec2(0, s.y), s);
    float ws[4] = float[4]((1.0 - d.x) * (1.0 - d.y), d.x * (1.0 - d.y), (1.0 - d.x) * d.y, d.x * d.y);
    vec3 acc = vec3(0.0);
    float st = 0.0;
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        uint w = fetch(e + offs[i], false);
        if (w == 0u) continue;
        acc += colour_of(w) * ws[i];
        st += stp_of(w) * ws[i];
        sum += ws[i];
    }
    if (sum > 0.0) {
        col = acc / sum;
        stp = st / sum >= 0.5 ? 1.0 : 0.0;
    }
}

// Footprint-sized grid of bilinear taps over opaque texels of the base's STP class.
void stable(vec2 uvs, vec2 a, vec2 b, inout vec3 col, float stp) {
    if (length(a) > 8.0) a *= 8.0 / length(a);
    if (length(b) > 8.0) b *= 8.0 / length(b);
    int nx = int(clamp(ceil(length(a)), 1.0, 4.0));
    int ny = int(clamp(ceil(length(b)), 1.0, 4.0));
    vec3 acc = vec3(0.0);
    float sum = 0.0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            vec2 p = uvs + a * ((float(i) + 0.5) / float(nx) - 0.5) + b * ((float(j) + 0.5) / float(ny) - 0.5);
            vec2 q = p - 0.5;
            ivec2 t = ivec2(floor(q));
            vec2 f = q - floor(q);
            for (int k = 0; k < 4; ++k) {
                ivec2 o = ivec2(k & 1, k >> 1);
                uint w = fetch(t + o, true);
                if (w == 0u || stp_of(w) != stp) continue;
                float wt = (o.x == 1 ? f.x : 1.0 - f.x) * (o.y == 1 ? f.y : 1.0 - f.y);
                acc += colour_of(w) * wt;
                sum += wt;
            }
        }
    if (sum > 0.0) col = acc / sum;
}

float edge_distance(uint p, uint q) {
    vec3 d = colour_of(p) - colour_of(q);
    float y = dot(d, vec3(0.299, 0.587, 0.114));
    float u = dot(d, vec3(-0.169, -0.331, 0.5));
    float v = dot(d, vec3(0.5, -0.419, -0.081));
    float one_clear = ((p == 0u) != (q == 0u)) ? 64.0 : 0.0;
    return 48.0 * abs(y) + 7.0 * abs(u) + 6.0 * abs(v) + one_clear;
}

// Magnification only: blends the nearest texel toward a neighbour along a detected edge.
void edge_directed(vec2 uvs, ivec2 e, vec2 foot, uint E, inout vec3 col) {
    if (foot.x >= 0.5 || foot.y >= 0.5) return;
    vec2 f = uvs - vec2(e);
    ivec2 s = ivec2(f.x < 0.5 ? -1 : 1, f.y < 0.5 ? -1 : 1);
    vec2 l = vec2(s.x > 0 ? f.x : 1.0 - f.x, s.y > 0 ? f.y : 1.0 - f.y);
    uint F = fetch(e + ivec2(s.x, 0), true);
    uint H = fetch(e + ivec2(0, s.y), true);
    if (E == F || E == H) return;
    uint I = fetch(e + s, true);
    uint B = fetch(e + ivec2(0, -s.y), true);
    uint C = fetch(e + ivec2(s.x, -s.y), true);
    uint D = fetch(e + ivec2(-s.x, 0), true);
    uint G = fetch(e + ivec2(-s.x, s.y), true);
    uint F4 = fetch(e + ivec2(2 * s.x, 0), true);
    uint I4 = fetch(e + ivec2(2 * s.x, s.y), true);
    uint H5 = fetch(e + ivec2(0, 2 * s.y), true);
    uint I5 = fetch(e + ivec2(s.x, 2 * s.y), true);
    float across = edge_distance(E, C) + edge_distance(E, G) + edge_distance(I, H5) + edge_distance(I, F4) +
                   4.0 * edge_distance(H, F);
    float along = edge_distance(H, D) + edge_distance(H, I5) + edge_distance(F, I4) + edge_distance(F, B) +
                  4.0 * edge_distance(E, I);
    if (!(across < along)) return;
    uint N = edge_distance(E, F) <= edge_distance(E, H) ? F : H;
    if (N == 0u) return;
    float t = clamp((l.x + l.y - 1.5) / max(foot.x + foot.y, 0.001) + 0.5, 0.0, 1.0);
    col = mix(col, colour_of(N), t);
}

// Minification: n boxes of k x k taps along the footprint's major axis.
void level_of_detail(vec2 uvs, vec2 a, vec2 b, bool clamp_first, inout vec3 col, float stp) {
    float la = length(a);
    float lb = length(b);
    float major = max(la, lb);
    float minor = min(la, lb);
    if (major <= 1.0) return;
    vec2 axis = la >= lb ? a : b;
    int n = int(clamp(ceil(major / max(minor, 1.0)), 1.0, float(max(u_aniso, 1))));
    int k = int(clamp(ceil(max(minor, major / float(n))), 1.0, 8.0));
    while (k > 1 && n * k * k > 64) --k;
    vec3 acc = vec3(0.0);
    float count = 0.0;
    for (int i = 0; i < n; ++i) {
        vec2 centre = uvs + axis * ((float(i) + 0.5) / float(n) - 0.5);
        for (int ty = 0; ty < k; ++ty)
            for (int tx = 0; tx < k; ++tx) {
                vec2 p = centre + vec2(float(tx), float(ty)) - 0.5 * float(k - 1);
                uint w = fetch(ivec2(floor(p)), clamp_first);
                if (w == 0u || stp_of(w) != stp) continue;
                acc += colour_of(w);
                count += 1.0;
            }
    }
    if (count > 0.0) col = acc / count;
}

vec2 hd_coord(vec2 p) { return (p - v_hd_src.xy) / max(v_hd_src.zw, vec2(1.0)); }

// Indexed replacement: red is a CLUT index, resolved through the draw's CLUT.
bool hd_indexed(vec2 p, vec2 a, vec2 b, inout vec3 col, inout float stp) {
    vec2 size = vec2(textureSize(u_hd_texture, 0));
    vec2 per_texel = size / max(v_hd_src.zw, vec2(1.0));
    vec2 hp = hd_coord(p) * size;
    vec2 foot = (abs(a) + abs(b)) * per_texel;
    ivec2 n = ivec2(clamp(ceil(foot), vec2(1.0), vec2(4.0)));
    vec3 acc = vec3(0.0);
    float st = 0.0;
    int opaque = 0;
    for (int j = 0; j < n.y; ++j)
        for (int i = 0; i < n.x; ++i) {
            vec2 q = hp + ((vec2(float(i), float(j)) + 0.5) / vec2(n) - 0.5) * foot;
            ivec2 t = clamp(ivec2(floor(q)), ivec2(0), ivec2(size) - 1);
            vec4 h = texelFetch(u_hd_texture, t, 0);
            if (h.a < 0.5) continue;
            uint w = word_at(u_palette, v_clut + ivec2(int(round(h.r * 255.0)), 0));
            if (w == 0u) continue;
            acc += colour_of(w);
            st += stp_of(w);
            ++opaque;
        }
    if (opaque * 2 < n.x * n.y) return false;
    col = acc / float(opaque);
    stp = st / float(opaque) >= 0.5 ? 1.0 : 0.0;
    return true;
}

void main() {
    vec2 uv = v_persp_uv != 0 ? v_uv_persp : v_uv_affine;
    vec2 a = dFdx(uv);
    vec2 b = dFdy(uv);
#ifdef TEX_NEAREST_ONLY
    const int mode = 0;
    const bool lod = false;
    const int hd_mode = 0;
#else
    int mode = v_filter & 15;
    bool lod = (v_filter & 16) != 0;
    int hd_mode = v_hd_mode;
#endif
    bool smoothing = mode >= 2;
    vec2 uvs = uv + vec2(u_shift);
    ivec2 e = mode == 0 ? ivec2(floor(uv)) : ivec2(floor(uvs));
    ivec2 epos = texel_pos(e, smoothing);
    uint base = word_of_texel(epos);
    vec3 col = colour_of(base);
    float stp = stp_of(base);
    vec2 foot = abs(a) + abs(b);

    if (hd_mode == 0) {
        if (base == 0u) discard;
        if (mode == 1) bilinear(uvs, e, col, stp);
        else if (mode == 2) stable(uvs, a, b, col, stp);
        else if (mode == 3) edge_directed(uvs, e, foot, base, col);
        if (lod) level_of_detail(uvs, a, b, smoothing, col, stp);
    } else {
        vec2 p;
        if (mode == 0) {
            p = vec2(epos) + fract(uv);
        } else {
            p = clamp(vec2(epos) + fract(uvs), vec2(v_limits.xy) + 0.5, vec2(v_limits.zw) + 0.5);
        }
        vec2 scale = max(v_hd_src.zw, vec2(1.0));
        vec4 h = textureGrad(u_hd_texture, hd_coord(p), a / scale, b / scale);
        // The thresholds are on the image's 8-bit alpha.
        float alpha8 = round(h.a * 255.0);
        if (v_hd_mode == 1) {
            if (h.a <= 0.0 || base == 0u) discard;
            col = h.rgb;
        } else if (v_hd_mode == 2) {
            if (alpha8 < 128.0) discard;
            col = h.rgb;
            stp = 0.0;
        } else if (v_hd_mode == 4) {
            if (h.a <= 0.0) discard;
            col = h.rgb;
            stp = alpha8 < 255.0 ? 1.0 : 0.0;
        } else if (v_hd_mode == 5) {
            if (!hd_indexed(p, a, b, col, stp)) discard;
        } else {
            stp = alpha8 <= 242.0 ? 1.0 : 0.0;
            if (h == vec4(0.0) || (stp == 0.0 && h.rgb == vec3(0.0))) discard;
            col = h.rgb;
        }
    }

    bool has_stp = stp > 0.5;
    if (u_bcls != 0) {
        bool keep = u_bcls == 1 ? (v_3d > 0.5 || (has_stp && (v_semi == 2 || v_semi == 4)))
                                : !(has_stp && v_semi != 0);
        if (!keep) discard;
        frag = vec4(0.0);
        blend_factor = vec4(0.0);
        return;
    }
    if (u_semipass == 1 && has_stp) discard;
    if (u_semipass == 2 && !has_stp) discard;
    if (v_raw == 0) {
        vec3 vc = v_cp != 0 ? v_col_persp : v_col_affine;
        col = clamp(col * vc * (255.0 / 128.0), 0.0, 1.0);
    }
    if (u_dither != 0 && v_dith != 0) col = dither(col, v_native);
    float factor = 0.0;
    if (u_semimode == 4 && has_stp && v_semi != 0) {
        factor = v_semi == 1 ? 0.5 : 1.0;
        if (v_semi == 1) col *= 0.5;
        else if (v_semi == 4) col *= 0.25;
    }
    frag = vec4(col, (has_stp || u_maskset != 0) ? 1.0 : 0.0);
    blend_factor = vec4(0.0, 0.0, 0.0, factor);
}
)");
const char* const kTexFragment = kTexFragmentSource.c_str();

// The same program for batches drawn with nearest texels and no replacement image. Shader
// compilers that run every side of a branch under a lane mask (software rasterisers) would
// otherwise pay for the filters and replacements on every fragment.
static const std::string kTexFragmentNearestSource = [] {
    // This copies the finished text, dither snippet included, so an edit to the full shader
    // reaches both programs. The full source must stay defined above this point, otherwise the
    // copy would read a string that is not yet constructed.
    std::string s = kTexFragmentSource;
    // Only the length of this text is used to cut the source, 18 characters with the newline, and
    // nothing checks that they match. If the first line of kTexFragmentSource changes, this must
    // change with it, or the cut leaves a stray piece behind or eats into the first declaration.
    const std::string version = "#version 330 core\n";
    // The define goes between the two parts because GLSL accepts nothing but comments and white
    // space before #version, and the #ifdef in main has to come after the define. The added line
    // shifts the rest down by one, so line numbers in this variant's compile log are one higher
    // than in the full source.
    return version + "#define TEX_NEAREST_ONLY 1\n" + s.substr(version.size());
}();
// Inputs and outputs are the same as in kTexFragment, so it links with kTexVertex too. Window,
// CLUT, STP passes, modulation, dither and blend factor all still work; only filter, level of
// detail and replacement are fixed at 0. A vertex that asks for one of those is drawn with plain
// nearest texels and no error, so the batch has to be checked before this program is picked.
// Uniforms used only by the removed paths, such as u_hd_texture and u_aniso, may be dropped by the
// linker and report location -1, which glUniform calls ignore.
const char* const kTexFragmentNearest = kTexFragmentNearestSource.c_str();

} // namespace psx::gl::shaders
