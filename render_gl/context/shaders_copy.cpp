// Copies, packing and mask stencils: exact texel moves between the renderer's surfaces.
#include "render_gl/context/shader_sources.h"

namespace psx::gl::shaders {

const char* const kCopyVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() {
    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kCopyWideVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main() {
    gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

// Source texel at fragment / div + off. The two STP passes let the caller give pixels with
// and without the mask bit different stencil treatment.
const char* const kCopyFragment = R"(#version 330 core
uniform sampler2D u_src;
uniform int u_stp_pass;
uniform int u_maskset;
uniform int u_src_div;
uniform ivec2 u_src_off;
out vec4 frag;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy) / max(u_src_div, 1) + u_src_off;
    vec4 t = texelFetch(u_src, p, 0);
    bool stp = t.a >= 0.5;
    if (u_stp_pass == 1 && stp) discard;
    if (u_stp_pass == 2 && !stp) discard;
    frag = vec4(t.rgb, (stp || u_maskset != 0) ? 1.0 : 0.0);
}
)";

const char* const kFullscreenVertex = R"(#version 330 core
void main() {
    gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";

// One VRAM word per pixel from the high-resolution colour: the top-left sample of each
// native pixel, 5 bits per channel, alpha as bit 15.
const char* const kPackFragment = R"(#version 330 core
uniform sampler2D u_hr;
uniform int u_scale;
uniform ivec2 u_off;
out uint frag;
void main() {
    vec4 c = texelFetch(u_hr, ivec2(gl_FragCoord.xy) * u_scale + u_off, 0);
    uvec3 k = uvec3(round(clamp(c.rgb, 0.0, 1.0) * 255.0)) >> 3u;
    frag = k.r | (k.g << 5u) | (k.b << 10u) | (c.a >= 0.5 ? 0x8000u : 0u);
}
)";

// Drawn with colour writes off: only the stencil of pixels whose mask bit is set changes.
const char* const kStencilFragment = R"(#version 330 core
uniform sampler2D u_src;
uniform ivec2 u_off;
out vec4 frag;
void main() {
    vec4 t = texelFetch(u_src, ivec2(gl_FragCoord.xy) - u_off, 0);
    if (t.a < 0.5) discard;
    frag = vec4(0.0);
}
)";

// Corner (index & 1, index >> 1) of u_rect, in the wide surface's native pixels, to clip space.
const char* const kFeedbackVertex = R"(#version 330 core
uniform vec4 u_rect;
uniform vec2 u_size;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 p = mix(u_rect.xy, u_rect.zw, corner);
    gl_Position = vec4(p / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The source surface's texel at the same native position shifted by u_src_delta, reduced to
// the 5 bits the pack keeps; black transparent texels (word 0) are not drawn.
const char* const kFeedbackFragment = R"(#version 330 core
uniform sampler2D u_src;
uniform float u_dst_scale;
uniform vec2 u_src_delta;
uniform vec3 u_mod;
uniform int u_raw;
uniform int u_accurate;
out vec4 frag;
void main() {
    vec2 n = gl_FragCoord.xy / u_dst_scale + u_src_delta;
    float k = float(textureSize(u_src, 0).y) / 512.0;
    vec4 t = texelFetch(u_src, ivec2(floor(n * k)), 0);
    if (t.a < 0.5 && t.r == 0.0 && t.g == 0.0 && t.b == 0.0) discard;
    vec3 five = floor(round(clamp(t.rgb, 0.0, 1.0) * 255.0) / 8.0);
    vec3 c = u_accurate != 0 ? five * 8.0 / 255.0 : five / 31.0;
    if (u_raw == 0) c = clamp(c * u_mod / 255.0 * 2.0, 0.0, 1.0);
    frag = vec4(c, 1.0);
}
)";

} // namespace psx::gl::shaders
