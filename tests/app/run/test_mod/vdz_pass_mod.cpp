// A render-pass plugin library as a modder builds one: its constructor registers the plugin
// "vdz.pass-mod", which, given VDZ_PASS_MOD_SITES (the demo's hooked function entry, whose
// first argument is the title's frame, and the scene function, in hexadecimal,
// comma-separated), draws a view the game never draws at the hooked entry of the 40th frame:
// a capture pair whose two eyes run the demo's own scene function again over the buffer of
// that frame, each on a background of the plugin's own. It then says what the two eyes
// show at the flat rectangle and on the background, and what the transactions counted; the
// game's own picture is to come back as it was. Not product code.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "modrt/mod_guest_memory.h"
#include "modrt/mod_guest_services.h"
#include "modrt/plugin_registry.h"
#include "render_gl/render_pairs.h"
#include "render_gl/render_transaction.h"

namespace {

constexpr uint32_t kFrame = 40;
constexpr uint32_t kWidth = 320, kHeight = 240;
// The eyes' backgrounds (0xBBGGRR, as the scene function takes them).
constexpr uint32_t kLeftBackground = 0x00F80000u;  // blue
constexpr uint32_t kRightBackground = 0x000000F8u; // red
// Where the demo's flat rectangle (16,16 48x32) and its background (right of the cube's
// reach, above the edge object) lie in a buffer.
constexpr uint32_t kRectX = 40, kRectY = 32;
constexpr uint32_t kBackX = 300, kBackY = 8;

uint32_t s_scene = 0;
bool s_done = false;

struct Eye {
    uint32_t frame = 0, background = 0, return_address = 0;
    int runs = 0;
};
Eye s_left, s_right;

// One eye: the demo's scene function on this eye's background.
int draw_eye(CPUState* cpu, void* user, int32_t) {
    Eye* eye = static_cast<Eye*>(user);
    ++eye->runs;
    psx_mod_call_guest(cpu, s_scene, eye->return_address, eye->frame & 1u, eye->frame, eye->background, 0);
    return 1;
}

void say_pixel(const char* what, const uint8_t* rgba) {
    std::fprintf(stderr, " %s %02x%02x%02x", what, rgba[0], rgba[1], rgba[2]);
}

void on_entry(CPUState* cpu, uint32_t) {
    if (s_done || cpu->gpr[4] != kFrame) return;
    s_done = true;
    const uint32_t frame = cpu->gpr[4];
    for (Eye* e : {&s_left, &s_right}) {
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
    psx_mod_register_function_entry_plugin("vdz.pass-mod", entry, on_entry);
}

} // namespace
