#version 450
// The scaled RGBA8 VRAM back to 16-bit words: one word per native pixel, from the top-left
// sample of its block.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform Push {
    int scale;
    int x0;
    int y0;
} pc;
layout(set = 0, binding = 0) uniform sampler2D vram;
layout(set = 0, binding = 1, r16ui) uniform writeonly uimage2D raw_vram;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(pc.x0, pc.y0);
    if (p.x >= 1024 || p.y >= 512) return;
    vec4 c = texelFetch(vram, p * pc.scale, 0);
    uvec4 q = uvec4(c * 255.0 + 0.5) >> 3;
    uint word = q.r | (q.g << 5) | (q.b << 10);
    if (c.a >= 0.5) word |= 0x8000u;
    imageStore(raw_vram, p, uvec4(word, 0u, 0u, 0u));
}
