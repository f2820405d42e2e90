#version 450
layout(push_constant) uniform Push {
    float bias;
    float x_offset;
    float half_width;
    int pass;
    int set_mask;
    int filter_on;
    ivec4 window;
} pc;
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_color;
layout(location = 3) in vec2 in_page;
layout(location = 4) in vec2 in_clut;
layout(location = 5) in float in_mode;
layout(location = 6) in float in_raw;
layout(location = 7) in vec4 in_clamp;
layout(location = 8) in float in_w;
layout(location = 0) noperspective out vec2 v_uv;
layout(location = 1) noperspective out vec4 v_color;
layout(location = 2) flat out ivec2 v_page;
layout(location = 3) flat out ivec2 v_clut;
layout(location = 4) flat out int v_mode;
layout(location = 5) flat out int v_raw;
layout(location = 6) flat out vec4 v_clamp;
layout(location = 7) out vec2 v_uv_persp;
layout(location = 8) flat out int v_persp;
void main() {
    float x = (in_pos.x + pc.bias + pc.x_offset) / pc.half_width - 1.0;
    float y = (in_pos.y + pc.bias) / 256.0 - 1.0;
    // Dividing by w here and handing the GPU 1/w makes the perspective-correct outputs
    // come out weighted by w.
    if (in_w > 0.0) {
        gl_Position = vec4(x / in_w, y / in_w, 0.0, 1.0 / in_w);
        v_persp = 1;
    } else {
        gl_Position = vec4(x, y, 0.0, 1.0);
        v_persp = 0;
    }
    v_uv = in_uv;
    v_uv_persp = in_uv;
    v_color = in_color;
    v_page = ivec2(in_page + 0.5);
    v_clut = ivec2(in_clut + 0.5);
    v_mode = int(in_mode + 0.5);
    v_raw = int(in_raw + 0.5);
    v_clamp = floor(in_clamp + 0.5);
}
