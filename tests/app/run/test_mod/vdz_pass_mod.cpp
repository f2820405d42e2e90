// A render-pass plugin library as a modder builds one: its constructor registers the plugin
// "vdz.pass-mod", which, given VDZ_PASS_MOD_SITES (the demo's hooked function entry, whose
// first argument is the title's frame, and the scene function, in hexadecimal,
// comma-separated), draws a view the game never draws at the hooked entry of the 40th frame:
// a capture pair whose two eyes run the demo's own scene function again over the buffer of
// that frame, each on a background of the plugin's own. It then says what the two eyes
// show at the flat rectangle and on the background, and what the transactions counted; the
// game's own picture is to come back as it was. Given VDZ_PASS_MOD_PLAN as well, it selects
// flip-following, frame-holding blending at activation and draws the planned in-between
// views as render passes. Not product code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/demo_layout.h"
#include "frontend/session/mod_presentation.h"
#include "machine/cpu/cpu_state.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/hooks/mod_guest_services.h"
#include "modrt/plugins/plugin_registry.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_transaction.h"

namespace {

constexpr uint32_t kFrame = 40;
constexpr uint32_t kWidth = DEMO_W, kHeight = DEMO_H;
// The eyes' backgrounds (0xBBGGRR, as the scene function takes them).
constexpr uint32_t kLeftBackground = 0x00F80000u;  // blue
constexpr uint32_t kRightBackground = 0x000000F8u; // red
constexpr uint32_t kPassBackground = 0x0000F800u;  // green
constexpr uint32_t kStatusShown = DEMO_STATUS_ADDR + 4u * DEMO_W_SHOWN;
// Inside the demo's flat rectangle, and on its background right of the cube's reach and
// above the movie.
constexpr uint32_t kRectX = DEMO_RECT_X + DEMO_RECT_W / 2, kRectY = DEMO_RECT_Y + DEMO_RECT_H / 2;
constexpr uint32_t kBackX = 300, kBackY = 8;

uint32_t s_scene = 0;
bool s_done = false;

struct Eye {
    uint32_t buffer = 0, frame = 0, background = 0, return_address = 0;
    int runs = 0;
};
Eye s_left, s_right;

// One eye or pass: the demo's scene function over a buffer on this view's background.
int draw_eye(CPUState* cpu, void* user, int32_t) {
    Eye* eye = static_cast<Eye*>(user);
    ++eye->runs;
    psx_mod_call_guest(cpu, s_scene, eye->return_address, eye->buffer, eye->frame, eye->background, 0);
    return 1;
}

void say_pixel(const char* what, const uint8_t* rgba) {
    std::fprintf(stderr, " %s %02x%02x%02x", what, rgba[0], rgba[1], rgba[2]);
}

// With VDZ_PASS_MOD_PLAN set, from the 41st frame on: the in-between views frame blending
// asks for, planned each frame and drawn over the buffer on display by the scene function
// on the plugin's green; then what was planned, kept and presented.
bool s_plan = false;
struct Planned {
    uint64_t plans = 0, phases = 0, kept = 0;
    bool said = false;
};
Planned s_planned;
Eye s_pass;

void plan_passes(CPUState* cpu, uint32_t frame) {
    if (frame <= kFrame || s_planned.said) return;
    GlPassDiag gl{};
    gl_renderer_pass_diag(&gl);
    // The plan's budget is the time the host had spare, so a busy host plans fewer: it says
    // once three passes were kept and one presented, or at the 1800th frame.
    if ((s_planned.kept >= 3 && gl.pass_presents > 0) || frame >= 1800) {
        s_planned.said = true;
        RenderPassStats stats{};
        render_pass_get_stats(&stats);
        const char* reason = stats.last_failure.reason;
        std::fprintf(stderr,
                     "pass-mod: planned by frame %u: plans %llu phases %llu kept %llu promotions %llu "
                     "pass-presents %llu leaks %llu status %d wanted %llu last-failure %s\n",
                     frame, (unsigned long long)s_planned.plans, (unsigned long long)s_planned.phases,
                     (unsigned long long)s_planned.kept, (unsigned long long)gl.promotions,
                     (unsigned long long)gl.pass_presents, (unsigned long long)stats.vram_leaks,
                     psx_mod_render_pass_status(), (unsigned long long)stats.wanted, reason ? reason : "none");
        std::fflush(stderr);
        return;
    }
    uint32_t phases[16];
    const int n = psx_mod_render_pass_plan(1, 0, phases, 16);
    if (n <= 0) return;
    ++s_planned.plans;
    const uint32_t shown = psx_mod_read_word(kStatusShown) & 1u;
    s_pass.buffer = shown;
    s_pass.frame = frame;
    s_pass.background = kPassBackground;
    s_pass.return_address = cpu->gpr[31];
    for (int i = 0; i < n; ++i) {
        ++s_planned.phases;
        RenderPassRequest req{sizeof(RenderPassRequest), int32_t(phases[i]), 0, uint16_t(shown * kHeight), kWidth,
                              kHeight};
        s_planned.kept += psx_mod_render_pass(cpu, &req, draw_eye, &s_pass) == 1;
    }
}

// Blending that follows the game's flips and holds the frame, so passes supply the
// in-between views.
void activate() {
    psx_mod_set_frame_interpolation_source(1);
    psx_mod_set_frame_interpolation_blend(2);
}

void on_entry(CPUState* cpu, uint32_t) {
    if (s_plan) plan_passes(cpu, cpu->gpr[4]);
    if (s_done || cpu->gpr[4] != kFrame) return;
    s_done = true;
    const uint32_t frame = cpu->gpr[4];
    for (Eye* e : {&s_left, &s_right}) {
        e->buffer = frame & 1u;
        e->frame = frame;
        e->return_address = cpu->gpr[31];
    }
    s_left.background = kLeftBackground;
    s_right.background = kRightBackground;
    RenderPassRequest req{sizeof(RenderPassRequest), 0, 0, uint16_t((frame & 1u) * kHeight), kWidth, kHeight};
    std::vector<uint8_t> pair(size_t(kWidth) * kHeight * 8u);
    const int status = psx_mod_render_stereo_status();
    const int drawn =
        psx_mod_render_capture_rgba_pair(cpu, &req, draw_eye, &s_left, &s_right, pair.data(), pair.size());
    RenderPassStats stats{};
    render_pass_get_stats(&stats);
    std::fprintf(stderr, "pass-mod: frame %u status %d capture %d eyes %d %d", frame, status, drawn, s_left.runs,
                 s_right.runs);
    if (drawn) {
        const auto at = [&](uint32_t eye, uint32_t x, uint32_t y) {
            return &pair[((size_t(eye) * kHeight + y) * kWidth + x) * 4u];
        };
        say_pixel("left-rect", at(0, kRectX, kRectY));
        say_pixel("left-back", at(0, kBackX, kBackY));
        say_pixel("right-rect", at(1, kRectX, kRectY));
        say_pixel("right-back", at(1, kBackX, kBackY));
    }
    std::fprintf(stderr, " passes %llu attempts %llu leaks %llu device-reads %llu verify %llu mismatch %llu\n",
                 (unsigned long long)stats.passes, (unsigned long long)stats.pass_attempts,
                 (unsigned long long)stats.vram_leaks, (unsigned long long)stats.device_reads,
                 (unsigned long long)stats.verify_checks, (unsigned long long)stats.verify_mismatch);
    std::fflush(stderr);
}

__attribute__((constructor)) void register_pass_mod() {
    const char* spec = std::getenv("VDZ_PASS_MOD_SITES");
    unsigned entry = 0, scene = 0;
    if (!spec || std::sscanf(spec, "%x,%x", &entry, &scene) != 2) {
        std::fprintf(stderr, "pass-mod: VDZ_PASS_MOD_SITES not understood\n");
        return;
    }
    s_scene = scene;
    s_plan = std::getenv("VDZ_PASS_MOD_PLAN") != nullptr;
    if (s_plan) psx_mod_register_activation_plugin("vdz.pass-mod", activate);
    psx_mod_register_function_entry_plugin("vdz.pass-mod", entry, on_entry);
}

} // namespace
