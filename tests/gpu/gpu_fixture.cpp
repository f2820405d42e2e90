/*
 * Supplies a renderer table that logs drawing and state calls, and the fixture that installs it
 * around each test. A GP0 word sent by a test goes through the real GPU code, and the backend
 * calls it causes are appended to g_rec as a name and integer arguments. Single-pixel reads and
 * writes bypass the log and use the vram array directly. SetUp clears the log last, so a test sees
 * just its own calls.
 */
#include "gpu_fixture.h"

#include <cmath>
#include <ostream>

#include "gpu/gpu_state.h"
#include "support/test_bios_backend.h"

namespace gpu_test {

// The table entries are plain function pointers and cannot carry state, so they all write to this
// one global.
Recording g_rec;

// Lets GoogleTest print a failed comparison readably, for example draw_line(0, 0, 16, 16, 31).
// Colours appear in decimal: 0x1F shows as 31.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.op << "(";
    for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
    return os << ")";
}

// Returns copies in call order. The name must match exactly, so "draw_line" does not pick up
// "draw_shaded_line".
std::vector<Call> Recording::of(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.op == op) out.push_back(c);
    return out;
}

namespace {

template <typename... A>
void rec(const char* op, A... a) {
    // The cast gives the braced list one element type and avoids narrowing errors. A uint64_t with
    // its top bit set is logged as a negative number.
    g_rec.calls.push_back({op, {static_cast<int64_t>(a)...}});
}

GpuRendererBackend make_table() {
    GpuRendererBackend t{};
    t.name = "recording";
    t.init = [](uint16_t* v) {
        rec("init");
        return v;
    };
    t.set_scale = [](int s) { rec("set_scale", s); };
    // The getters return constants and log nothing: after set_scale(4) the log holds the 4, but
    // this still answers 1.
    t.scale = [] { return 1; };
    t.set_texture_filter = [](int f) { rec("set_texture_filter", f); };
    t.texture_filter = [] { return 0; };
    t.set_semi_transparency = [](int e, int m) { rec("set_semi_transparency", e, m); };
    t.set_mask_bits = [](int s, int c) { rec("set_mask_bits", s, c); };
    t.set_texture_window = [](uint32_t v) { rec("set_texture_window", v); };
    t.set_color_modulation = [](int r, int g, int b, int raw) { rec("set_color_modulation", r, g, b, raw); };
    t.set_dither = [](int e) { rec("set_dither", e); };
    t.fill_rect = [](int x, int y, int w, int h, uint16_t c) { rec("fill_rect", x, y, w, h, c); };
    t.copy_rect = [](int sx, int sy, int dx, int dy, int w, int h) { rec("copy_rect", sx, sy, dx, dy, w, h); };
    t.draw_line = [](int x0, int y0, int x1, int y1, uint16_t c) { rec("draw_line", x0, y0, x1, y1, c); };
    t.draw_shaded_line = [](int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
        rec("draw_shaded_line", x0, y0, c0, x1, y1, c1);
    };
    t.set_precise_triangle = [](int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        rec("set_precise_triangle", on, x0, y0, x1, y1, x2, y2);
    };
    t.set_depth_triangle = [](int on, float z0, float z1, float z2) {
        // Depths are rounded to whole numbers, halves away from zero: 2.5 is logged as 3, and 0.4
        // as 0.
        rec("set_depth_triangle", on, std::lround(z0), std::lround(z1), std::lround(z2));
    };
    // Weights in thousandths: the values tests expect are worked by hand.
    t.set_perspective_triangle = [](int on, float w0, float w1, float w2) {
        // A weight of 0.125 is logged as 125.
        rec("set_perspective_triangle", on, std::lround(w0 * 1000), std::lround(w1 * 1000), std::lround(w2 * 1000));
    };
    t.draw_flat_triangle = [](int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
        rec("draw_flat_triangle", x0, y0, x1, y1, x2, y2, c);
    };
    t.draw_gouraud_triangle = [](int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                 uint16_t c2) { rec("draw_gouraud_triangle", x0, y0, c0, x1, y1, c1, x2, y2, c2); };
    t.draw_textured_triangle = [](int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                  int u2, int v2, uint64_t cp) {
        rec("draw_textured_triangle", x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cp);
    };
    t.draw_shaded_textured_triangle = [](int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                         uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t cx,
                                         uint16_t cy, uint16_t page, int raw) {
        rec("draw_shaded_textured_triangle", x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, page,
            raw);
    };
    t.draw_flat_rect = [](int x, int y, int w, int h, uint16_t c) { rec("draw_flat_rect", x, y, w, h, c); };
    t.draw_textured_rect = [](int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy, uint16_t page) {
        rec("draw_textured_rect", x, y, w, h, u, v, cx, cy, page);
    };
    t.draw_textured_rect_scaled = [](int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t cp) {
        rec("draw_textured_rect_scaled", x, y, w, h, u0, v0, u1, v1, cp);
    };
    // Coordinates wrap as in a 1024 x 512 VRAM, negative ones too: x = -1 lands in column 1023,
    // and y = 513 in row 1.
    t.vram_write = [](int x, int y, uint16_t p) { vram[(y & 511) * 1024 + (x & 1023)] = p; };
    t.vram_read = [](int x, int y) { return vram[(y & 511) * 1024 + (x & 1023)]; };
    t.vram_transfer_in = [](int x, int y, int w, int h, const uint16_t* p) {
        rec("vram_transfer_in", x, y, w, h);
        // Copies the pixels at once, so later changes to the caller's buffer do not show. Entry n
        // here belongs to the nth logged vram_transfer_in. This entry does not write vram itself.
        g_rec.transfers.emplace_back(p, p + static_cast<size_t>(w) * h);
    };
    t.set_draw_area = [](int l, int tp, int r, int b) { rec("set_draw_area", l, tp, r, b); };
    // Reports the whole VRAM with inclusive corners, whatever set_draw_area was given.
    t.get_draw_area = [](int* l, int* tp, int* r, int* b) { *l = *tp = 0, *r = 1023, *b = 511; };
    t.set_draw_offset = [](int x, int y) { rec("set_draw_offset", x, y); };
    t.wide_set_view = [](int on, int s, int a, int b) { rec("wide_set_view", on, s, a, b); };
    t.wide_configure = [](int w, int m) { rec("wide_configure", w, m); };
    t.wide_set_target = [](int key) { rec("wide_set_target", key); };
    t.wide_disable_target = [] { rec("wide_disable_target"); };
    t.vram_upload_open = [](int open) { rec("vram_upload_open", open); };
    t.display_mode_changed = [] { rec("display_mode_changed"); };
    return t;
}

// Must outlive the tests, because SetUp installs its address and not a copy.
const GpuRendererBackend kTable = make_table();

} // namespace

const GpuRendererBackend& recording_backend() { return kTable; }

void GpuTest::SetUp() {
    vdz_test::reset_machine(&ctx);
    // Installed before the GPU reset, so that backend calls made by the reset reach this table and
    // not the previous one.
    psx::gr_use_table_for_tests(&kTable, GR_BACKEND_SOFTWARE);
    gpu_reset_state(1);
    // Has to stay last: calls logged during the resets would otherwise upset tests that expect an
    // exact number of calls.
    g_rec = Recording{};
}

void GpuTest::TearDown() {
    // Null selects the real software rasteriser again for tests that do not use this fixture.
    psx::gr_use_table_for_tests(nullptr, 0);
    gpu_set_vblank_callback(nullptr);
    psx::gpu::display_reset_present_for_tests();
}

void GpuTest::gp0(std::initializer_list<uint32_t> words) {
    // Words go in one at a time and the GPU keeps its collecting state between calls, so a packet
    // may be split over several gp0 calls.
    for (uint32_t w : words) gpu_write_gp0(w);
}

} // namespace gpu_test
