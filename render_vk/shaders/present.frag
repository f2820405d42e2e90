#version 450
layout(push_constant) uniform Push {
    vec4 rect;
} pc;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() {
    out_color = vec4(texture(source, mix(pc.rect.xy, pc.rect.zw, v_uv)).rgb, 1.0);
}
