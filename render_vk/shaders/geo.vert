#version 450
// Untextured primitives: VRAM pixel positions to clip space; colours in screen space.
layout(push_constant) uniform Push {
    float bias;
    float x_offset;
    float half_width;
} pc;
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec4 in_color;
layout(location = 0) noperspective out vec4 v_color;
void main() {
    float x = (in_pos.x + pc.bias + pc.x_offset) / pc.half_width - 1.0;
    float y = (in_pos.y + pc.bias) / 256.0 - 1.0;
    gl_Position = vec4(x, y, 0.0, 1.0);
    v_color = in_color;
}
