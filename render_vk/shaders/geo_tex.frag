#version 450
// Texels and CLUT entries come from the raw 16-bit mirror, so palettes follow VRAM exactly.
layout(push_constant) uniform Push {
    float bias;
    float x_offset;
    float half_width;
    int pass;
    int set_mask;
    int filter_on;
    ivec4 window;
} pc;
layout(set = 0, binding = 0) uniform usampler2D raw_vram;
layout(location = 0) noperspective in vec2 v_uv;
layout(location = 1) noperspective in vec4 v_color;
layout(location = 2) flat in ivec2 v_page;
layout(location = 3) flat in ivec2 v_clut;
layout(location = 4) flat in int v_mode;
layout(location = 5) flat in int v_raw;
layout(location = 6) flat in vec4 v_clamp;
layout(location = 7) in vec2 v_uv_persp;
layout(location = 8) flat in int v_persp;
layout(location = 0) out vec4 out_color;

uint word_at(int x, int y) {
    return texelFetch(raw_vram, ivec2(x & 1023, y & 511), 0).r;
}

ivec2 texel_address(vec2 uv) {
    int u = int(floor(uv.x)) & 255;
    int v = int(floor(uv.y)) & 255;
    if (pc.window.x != 0 || pc.window.y != 0) {
        u = (u & ~(pc.window.x * 8)) | ((pc.window.z & pc.window.x) * 8);
        v = (v & ~(pc.window.y * 8)) | ((pc.window.w & pc.window.y) * 8);
    } else {
        u = clamp(u, int(v_clamp.x), int(v_clamp.z));
        v = clamp(v, int(v_clamp.y), int(v_clamp.w));
    }
    return ivec2(u, v);
}

// One path for the three depths, without branches: a software device runs every side of
// a branch its fragments may take, so three paths would cost five fetches for every texel.
uint texel_at(vec2 uv) {
    ivec2 t = texel_address(uv);
    int shift = 2 - v_mode; // texels per word: 4, 2 or 1
    uint word = word_at(v_page.x + (t.x >> shift), v_page.y + t.y);
    uint bits = uint(4 << (v_mode & 1));
    uint index = (word >> (uint(t.x & ((1 << shift) - 1)) * bits)) & ((1u << bits) - 1u);
    uint entry = word_at(v_clut.x + int(index), v_clut.y);
    return v_mode == 2 ? word : entry;
}

vec3 texel_color(uint t) {
    return vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)) / 31.0;
}

void main() {
    vec2 uv = v_persp == 1 ? v_uv_persp : v_uv;
    vec3 color;
    float stp;
    if (pc.filter_on == 0) {
        uint t = texel_at(uv);
        if (t == 0u) discard;
        color = texel_color(t);
        stp = float((t >> 15) & 1u);
    } else {
        vec2 c = uv + vec2(pc.bias);
        vec2 base = floor(c);
        vec2 d = fract(c) - 0.5;
        vec2 s = vec2(d.x < 0.0 ? -1.0 : 1.0, d.y < 0.0 ? -1.0 : 1.0);
        float a = abs(d.x);
        float b = abs(d.y);
        uint t00 = texel_at(base);
        if (t00 == 0u) discard;
        uint t10 = texel_at(base + vec2(s.x, 0.0));
        uint t01 = texel_at(base + vec2(0.0, s.y));
        uint t11 = texel_at(base + s);
        float w00 = (1.0 - a) * (1.0 - b);
        float w10 = t10 == 0u ? 0.0 : a * (1.0 - b);
        float w01 = t01 == 0u ? 0.0 : (1.0 - a) * b;
        float w11 = t11 == 0u ? 0.0 : a * b;
        float sum = w00 + w10 + w01 + w11;
        color = (w00 * texel_color(t00) + w10 * texel_color(t10) + w01 * texel_color(t01) +
                 w11 * texel_color(t11)) / sum;
        float stp_sum = w00 * float(t00 >> 15) + w10 * float(t10 >> 15) + w01 * float(t01 >> 15) +
                        w11 * float(t11 >> 15);
        stp = stp_sum / sum >= 0.5 ? 1.0 : 0.0;
    }
    // Pass 1: the texels without the semi-transparency bit; pass 2: those with it.
    if (pc.pass == 1 && stp == 1.0) discard;
    if (pc.pass == 2 && stp == 0.0) discard;
    if (v_raw == 0) color = clamp(color * v_color.rgb * 2.0, 0.0, 1.0);
    out_color = vec4(color, (stp == 1.0 || pc.set_mask == 1) ? 1.0 : 0.0);
}
