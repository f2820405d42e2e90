// The built-in presets and the four fragment bodies they use.
#include <cstring>

#include "render_gl/postfx/pfx_builtins.h"

namespace psx::gl {
namespace {

// Finds the edge direction from the 3x3 luma neighbourhood, then walks both ways along the edge
// until luma leaves the edge average by a quarter of the steeper step. The nearer end sets how far
// the sample shifts across the edge: ends 1 and 3 texels away give 0.5 - 1/4 = 0.25 texel, and
// only if luma there lies on the other side of the average from the centre. The blur term s can
// raise the shift to at most 0.75. Low contrast returns early, before the diagonal reads.
const char* const FXAA_FS = R"(uniform float u_quality;
float luma_of(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float luma_at(vec2 p) { return luma_of(texture(u_tex, p).rgb); }
void main() {
    vec2 t = u_rcp;
    vec3 centre = texture(u_tex, v_uv).rgb;
    float M = luma_of(centre);
    float N = luma_at(v_uv + vec2(0.0, t.y));
    float S = luma_at(v_uv - vec2(0.0, t.y));
    float E = luma_at(v_uv + vec2(t.x, 0.0));
    float W = luma_at(v_uv - vec2(t.x, 0.0));
    float hi = max(M, max(max(N, S), max(E, W)));
    float lo = min(M, min(min(N, S), min(E, W)));
    float range = hi - lo;
    bool hq = u_quality > 0.5;
    if (range < max(hq ? 0.0417 : 0.0625, hi * 0.125)) { o = vec4(centre, 1.0); return; }
    float NW = luma_at(v_uv + vec2(-t.x, t.y));
    float NE = luma_at(v_uv + vec2(t.x, t.y));
    float SW = luma_at(v_uv + vec2(-t.x, -t.y));
    float SE = luma_at(v_uv + vec2(t.x, -t.y));
    float eH = abs(NW + NE - 2.0 * N) + 2.0 * abs(W + E - 2.0 * M) + abs(SW + SE - 2.0 * S);
    float eV = abs(NW + SW - 2.0 * W) + 2.0 * abs(N + S - 2.0 * M) + abs(NE + SE - 2.0 * E);
    bool horz = eH >= eV;
    float l1 = horz ? S : W;
    float l2 = horz ? N : E;
    float g1 = abs(l1 - M), g2 = abs(l2 - M);
    bool first_side = g1 >= g2;
    float grad = 0.25 * max(g1, g2);
    float lavg = 0.5 * ((first_side ? l1 : l2) + M);
    vec2 across = (horz ? vec2(0.0, t.y) : vec2(t.x, 0.0)) * (first_side ? -1.0 : 1.0);
    vec2 along = horz ? vec2(t.x, 0.0) : vec2(0.0, t.y);
    vec2 base = v_uv + 0.5 * across;
    vec2 p1 = base - along, p2 = base + along;
    float d1 = luma_at(p1) - lavg, d2 = luma_at(p2) - lavg;
    bool done1 = abs(d1) >= grad, done2 = abs(d2) >= grad;
    int steps = hq ? 11 : 7;
    for (int i = 1; i <= steps && !(done1 && done2); ++i) {
        float q = i < 2 ? 1.0 : (i < 5 ? 1.5 : (i < 8 ? 2.0 : 4.0));
        if (!done1) { p1 -= along * q; d1 = luma_at(p1) - lavg; done1 = abs(d1) >= grad; }
        if (!done2) { p2 += along * q; d2 = luma_at(p2) - lavg; done2 = abs(d2) >= grad; }
    }
    float dist1 = horz ? v_uv.x - p1.x : v_uv.y - p1.y;
    float dist2 = horz ? p2.x - v_uv.x : p2.y - v_uv.y;
    bool near1 = dist1 < dist2;
    float dnear = near1 ? dist1 : dist2;
    float dluma = near1 ? d1 : d2;
    float edge = ((dluma < 0.0) != (M - lavg < 0.0)) ? 0.5 - dnear / (dist1 + dist2) : 0.0;
    float avg = (2.0 * (N + S + E + W) + NE + NW + SE + SW) / 12.0;
    float s = clamp(abs(avg - M) / range, 0.0, 1.0);
    s = (-2.0 * s + 3.0) * s * s;
    s = 0.75 * s * s;
    o = vec4(texture(u_tex, v_uv + across * max(edge, s)).rgb, 1.0);
}
)";

// Weights the masked colour by a soft threshold on its largest channel, l. With u_thr 0.55 and k
// 0.15, l below 0.4 gives black, 0.4 to 0.7 rises as a square, and above that the weight is (l -
// 0.55) / l. The two parts meet at 0.7, where both give 0.15 before the division. The floor under
// l keeps black from dividing by zero.
const char* const BLOOM_BRIGHT_FS = R"(uniform float u_thr;
void main() {
    vec2 d = 0.25 / u_size;
    float m = 0.25 * (texture(u_mask, v_uv + vec2(d.x, d.y)).r + texture(u_mask, v_uv + vec2(-d.x, d.y)).r +
                      texture(u_mask, v_uv + vec2(d.x, -d.y)).r + texture(u_mask, v_uv + vec2(-d.x, -d.y)).r);
    vec3 c = texture(u_tex, v_uv).rgb * m;
    float l = max(c.r, max(c.g, c.b));
    const float k = 0.15;
    float s = clamp(l - u_thr + k, 0.0, 2.0 * k);
    s = s * s / (4.0 * k + 0.00001);
    float w = max(s, l - u_thr) / max(l, 0.0001);
    o = vec4(c * w, 1.0);
}
)";

// One axis of a Gaussian blur. The fractional offsets sit between two texels, so five fetches
// cover nine texels, which needs linear filtering on u_tex. The weights add up to 1, so brightness
// is kept. u_dir picks the axis and also stretches the offsets.
const char* const BLUR_FS = R"(uniform vec2 u_dir;
void main() {
    vec2 d = u_dir * u_rcp;
    vec3 c = 0.2270270 * texture(u_tex, v_uv).rgb;
    c += 0.3162162 * (texture(u_tex, v_uv + 1.3846154 * d).rgb + texture(u_tex, v_uv - 1.3846154 * d).rgb);
    c += 0.0702703 * (texture(u_tex, v_uv + 3.2307692 * d).rgb + texture(u_tex, v_uv - 3.2307692 * d).rgb);
    o = vec4(c, 1.0);
}
)";

// The mask is read by exact pixel, after taking u_org off the window position, so glow that was
// blurred past the masked shapes is cut off again.
const char* const BLOOM_COMPOSITE_FS = R"(uniform float u_strength;
void main() {
    if (texelFetch(u_mask, ivec2(gl_FragCoord.xy) - u_org, 0).r < 0.5) discard;
    o = vec4(clamp(texture(u_bloom, v_uv).rgb * u_strength, 0.0, 1.0), 0.0);
}
)";

struct BuiltinShader {
    const char* name;
    const char* body;
};
// Presets refer to these names after "builtin:", so renaming an entry makes every preset that uses
// it fail to parse. The bodies use names such as u_tex, v_uv and o without declaring them and do
// not compile alone.
const BuiltinShader k_shaders[] = {
    {"fxaa", FXAA_FS},
    {"bloom_bright", BLOOM_BRIGHT_FS},
    {"blur", BLUR_FS},
    {"bloom_composite", BLOOM_COMPOSITE_FS},
};

// Joined by literal concatenation, so both arguments must be string literals and each line needs
// its own newline. Since the input is the previous pass, the order in which the macro is used is
// the order of the blur.
#define BLUR_PASS(name, dir)                                                                                           \
    "pass " name "\n"                                                                                                  \
    "  shader builtin:blur\n"                                                                                          \
    "  input u_tex previous\n"                                                                                         \
    "  scale 0.25\n"                                                                                                   \
    "  format rgba16f\n"                                                                                               \
    "  generated reuse\n"                                                                                              \
    "  uniform u_dir " dir "\n"

// Eight passes: bright, three horizontal and vertical pairs with offsets stretched 1, 2 and 3
// times, then the composite, whose previous is v3. Moving a pass changes what its successor reads.
const char* const BLOOM_PFX =
    "pfx 1\n"
    "# [video] bloom: glow from 3D and additive primitives only (the mask).\n"
    "# Generated frames reuse the glow of the last real frame: every pass but the\n"
    "# composite says 'generated reuse', so only the masked composite runs on them.\n"
    "# The first pass reads source_down, a filtered blit straight to quarter size,\n"
    "# and the composite blends onto the window: nothing copies the full-size image.\n"
    "pass bright\n"
    "  shader builtin:bloom_bright\n"
    "  input u_tex source_down\n"
    "  input u_mask mask\n"
    "  scale 0.25\n"
    "  format rgba16f\n"
    "  uniform u_thr 0.55\n"
    "  generated reuse\n" BLUR_PASS("h1", "1 0") BLUR_PASS("v1", "0 1") BLUR_PASS("h2", "2 0")
        BLUR_PASS("v2", "0 2") BLUR_PASS("h3", "3 0") BLUR_PASS("v3", "0 3") "pass composite\n"
    "  shader builtin:bloom_composite\n"
    "  input u_bloom previous\n"
    "  input u_mask mask\n"
    "  blend screen\n"
    "  uniform u_strength 1.0\n";

const char* const FXAA_PFX = "pfx 1\npass fxaa\n  shader builtin:fxaa\n  input u_tex source\n  uniform u_quality 0\n";
// The shader compares u_quality with 0.5, so 1 selects the lower contrast floor (0.0417 instead of
// 0.0625) and up to 11 search steps instead of 7.
const char* const FXAA_HQ_PFX =
    "pfx 1\npass fxaa\n  shader builtin:fxaa\n  input u_tex source\n  uniform u_quality 1\n";

} // namespace

// Names match exactly, including case. The result is constant text that the caller must not free.
const char* pfx_builtin_preset_text(const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "bloom") == 0) return BLOOM_PFX;
    if (std::strcmp(name, "fxaa") == 0) return FXAA_PFX;
    if (std::strcmp(name, "fxaa_hq") == 0) return FXAA_HQ_PFX;
    return nullptr;
}

} // namespace psx::gl

// Gives the table's own constant text. A chain frees its shader bodies, so this pointer must be
// copied before it goes into one, as pfx_builtin_only does.
extern "C" const char* pfx_builtin_shader(const char* name) {
    if (!name) return nullptr;
    for (const auto& s : psx::gl::k_shaders)
        if (std::strcmp(s.name, name) == 0) return s.body;
    return nullptr;
}
