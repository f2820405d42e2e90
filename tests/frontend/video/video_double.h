// A stand-in renderer with dynamic resolution (ceiling, scale, steps), a hand-driven clock
// and a netplay switch, installed into the video settings' neighbours.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/live_video.h"
#include "frontend/video/video_neighbours.h"
#include "machine/core/env_switches.h"

namespace video_test {

// State behind the neighbour hooks that install() sets. The hooks read it on each call, so a test
// can change a field between two calls and the next call sees it. Setters add to the vectors,
// which keep the order of the calls.
struct Double {
    int backend = 1;
    int ceiling = 4;
    int scale = 4;
    bool live_capable = true;
    std::vector<int> steps;     // levels the renderer was stepped to at once
    std::vector<int> live_sets; // scales asked for by a live change
    std::vector<int> frame_generation;
    // Microseconds, to match the 1000000 ticks a second that perf_frequency reports. Time moves
    // only when a step is taken or a test adds to it.
    uint64_t now_us = 1000000;
    bool netplay = false;
    bool game_started = true;
    bool display_blocked = false;
    bool fast_forward = false;
    int window_w = 800, window_h = 600;
    PsxHostEnhRequests requests{};
};

// One instance for the whole program. The hooks capture nothing, so they need a place they can
// reach without a pointer of their own.
inline Double& fake() {
    static Double d;
    return d;
}

// Points the hooks at fake(). The window hook returns null here, so a test with a real window must
// replace it after this has run.
inline void install() {
    using psx::frontend::video_neighbours;
    auto& n = video_neighbours();
    n.backend = [] { return fake().backend; };
    n.scale_live_capable = [] { return fake().live_capable ? 1 : 0; };
    n.set_scale_live = [](int scale) {
        // Recorded before the capability check, so a refused request still shows in live_sets
        // while scale keeps its value.
        fake().live_sets.push_back(scale);
        if (!fake().live_capable) return 0;
        fake().scale = scale;
        return scale;
    };
    n.dynres_ceiling = [] { return fake().ceiling; };
    n.dynres_stats = [](DynresStats* s) {
        *s = DynresStats{};
        s->level = fake().scale;
        s->ceiling = fake().ceiling;
    };
    n.step_scale_now = [](int level) {
        fake().steps.push_back(level);
        fake().scale = level;
        fake().now_us += 2000; // a step takes 2 ms
        return 1;
    };
    n.host_ledger = [](uint64_t* out) {
        // Writes DYNRES_LEDGER_SIZE entries, so the caller's array must hold at least that many.
        for (int i = 0; i < DYNRES_LEDGER_SIZE; ++i) out[i] = 0;
    };
    n.render_thread_active = [] { return 0; };
    n.set_frame_generation = [](int on) { fake().frame_generation.push_back(on); };
    n.set_scanlines = [](int, float) {};
    n.set_fmv_filter = [](int) {};
    n.set_texture_filter = [](int) {};
    n.set_screen_kind = [](int) {};
    n.netplay_active = [] { return fake().netplay ? 1 : 0; };
    n.netplay_resimulating = [] { return 0; };
    n.host_enh_requests = [](PsxHostEnhRequests* out) { *out = fake().requests; };
    n.mod_resolution_request = [] { return 0; };
    n.display_blocked = [] { return fake().display_blocked ? 1 : 0; };
    n.fast_forward = [] { return fake().fast_forward ? 1 : 0; };
    n.game_started = [] { return fake().game_started ? 1 : 0; };
    n.autocompile_busy = [] { return 0; };
    n.window = []() -> psx::platform::Window* { return nullptr; };
    n.window_pixels = [](int* w, int* h) {
        *w = fake().window_w;
        *h = fake().window_h;
        return true;
    };
    n.perf_counter = [] { return fake().now_us; };
    n.perf_frequency = []() -> uint64_t { return 1000000; };
}

// Zeroing the struct is not enough: these five fields use -1 for no request.
inline void no_requests(PsxHostEnhRequests& r) {
    r = PsxHostEnhRequests{};
    r.crt_screen_model = r.crt_scanlines = -1;
    r.image_antialiasing = r.image_texture_filter = r.image_fmv_filter = -1;
}

// A process that has run no session, with the double in place and the listed variables set.
inline void fresh(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    for (const char* name : {"PSX_INTERNAL_RESOLUTION", "PSX_SUPERSAMPLE", "PSX_DYNRES", "PSX_DYNRES_MIN",
                             "PSX_DYNRES_FORCE", "PSX_DYNRES_TRACE", "PSX_EXCLUSIVE_REFRESH_HZ"})
        unsetenv(name);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    // Runs after the variables are changed, so that the switches read the new text and not a value
    // kept from an earlier test.
    psx::env::reset_all();
    fake() = Double{};
    no_requests(fake().requests);
    psx::frontend::video_neighbours_reset();
    psx::frontend::internal_resolution_reset();
    psx::frontend::dynamic_resolution_reset();
    psx::frontend::live_video_reset();
    // Comes last, because the neighbours' reset above would otherwise act on the hooks just
    // installed.
    install();
}

} // namespace video_test
