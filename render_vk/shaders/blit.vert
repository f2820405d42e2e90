#version 450
// Six vertices, no vertex buffer: two triangles over the push-constant rectangle.
layout(push_constant) uniform Push {
    float bias;
    int mode;
    int set_mask;
    int scale;
    ivec2 source_offset;
    ivec4 rect;
} pc;
const vec2 corners[6] = vec2[](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(0, 1), vec2(1, 1));
void main() {
    vec2 c = corners[gl_VertexIndex];
    float px = mix(float(pc.rect.x), float(pc.rect.z), c.x);
    float py = mix(float(pc.rect.y), float(pc.rect.w), c.y);
    gl_Position = vec4((px + pc.bias) / 512.0 - 1.0, (py + pc.bias) / 256.0 - 1.0, 0.0, 1.0);
}
