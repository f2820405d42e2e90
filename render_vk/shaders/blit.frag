#version 450
layout(push_constant) uniform Push {
    float bias;
    int mode;
    int set_mask;
    int scale;
    ivec2 source_offset;
    ivec4 rect;
} pc;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 out_color;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy) / pc.scale + pc.source_offset;
    vec4 texel = texelFetch(source, p, 0);
    bool m = texel.a >= 0.5;
    if (pc.mode == 1 && m) discard;
    if (pc.mode == 2 && !m) discard;
    out_color = vec4(texel.rgb, (m || pc.set_mask != 0) ? 1.0 : 0.0);
}
