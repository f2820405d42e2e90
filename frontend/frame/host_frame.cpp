#include "frontend/frame/host_frame.h"

#include <cstdio>

#include "codegen/capture/autocapture.h"
#include "codegen/loader/code_provider.h"
#include "debug/rings/debug_hooks.h"
#include "devices/cdrom/cdrom_debug.h"
#include "debug/timing/frame_timing.h"
#include "frontend/session/disc_tray.h"
#include "frontend/frame/frame_pacing.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/host_exit.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/frame/post_load_probe.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_records.h"
#include "frontend/session/runtime_reports.h"
#include "frontend/video/dynamic_resolution.h"
#include "frontend/video/dynres_step.h"
#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/kernel/scheduler.h"
#include "machine/seams/frontend.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_frame.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/thread/rt_executor.h"
#include "machine/seams/render.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/selfcheck/selfcheck.h"
#include "startup/session_values.h"

extern "C" {
// s_frame_count lives in the machine (machine/seams/seam_tables.cpp), which reads it.
}

namespace psx::frontend {

namespace {

constexpr int kOpenGlBackend = 1;

struct HostFrameState {
    bool render_thread_latch = false; // the one render-thread start was attempted
    FrameResult last_result;
};

HostFrameState s_frame;

void shared_pacer_wait(double interval_ms) { frame_pacer_wait(frame_pacer_shared(), interval_ms); }

const FrameNeighbours kRealNeighbours{
    input_route_session_boundary,
    input_route_session_release_override,
    sample_pad_into_sio,
    sample_headless_pad_into_sio,
    shared_pacer_wait,
};
FrameNeighbours s_neighbours = kRealNeighbours;

PadInputContext input_context(int32_t override_pad, bool headless) {
    PadInputContext c;
    c.override_active = override_pad >= 0;
    c.headless = headless;
    c.netplay_active = psx_netplay_active() != 0;
    c.netplay_resimulating = psx_netplay_is_resimulating() != 0;
    c.selfcheck_input_locked = psx_selfcheck_input_locked() != 0;
    c.selfcheck_resimulating = psx_selfcheck_resim_active() != 0;
    c.render_pass_active = g_psx_render_pass_active != 0;
    c.savestate_menu_open = savestate_menu_is_open();
    c.rewind_open = psx_rewind_is_open() != 0;
    c.savestate_input_guard = savestate_input_guard_active();
    c.ui_capture = psx_host_ui_capture_active() != 0;
    return c;
}

void run_code_services() {
    const uint64_t capture_token = host_span_begin();
    const uint64_t capture_stamp = runtime_perf_stamp();
    overlay_autocapture_tick();
    runtime_perf_add(PerfCounter::Autocapture, capture_stamp);
    ::host_span_end(1, capture_token, 0);
    const CodeProvider* provider = code_provider_active();
    if (provider && provider->frame_poll) {
        const uint64_t poll_token = host_span_begin();
        const uint64_t poll_stamp = runtime_perf_stamp();
        provider->frame_poll();
        runtime_perf_add(PerfCounter::ProviderPoll, poll_stamp);
        ::host_span_end(2, poll_token, 0);
    }
}

void poll_disc_requests() {
    int requested = 0;
    const int disc = mod_runtime_disc_request(&requested);
    if (psx_disc_tray_auto_poll(disc, requested) > 0)
        host_osd_push("Disc unavailable. Open game menu to choose another.", 5000);
}

// Events, pause service, hotkeys and the blocking loops; false when the event drain
// asks the body to stop.
bool run_host_side(int32_t override_pad) {
    psx_local_mouse_begin(host_window(), pad_ext_live(input_context(override_pad, false)));
    if (!drain_host_events()) return false;
    host_pause_service();
    menu_chord();
    player1_gamepad_reopen();
    hotkeys_and_fast_forward_latch();
    mouse_capture_sync();
    psx_rewind_note_frame();
    psx_rewind_present_tick(platform::ticks_ms());
    if (psx_runtime_menu_is_open()) runtime_menu_host_loop();
    if (savestate_menu_is_open()) savestate_menu_host_pause_loop();
    if (psx_rewind_is_open()) rewind_host_pause_loop();
    host_pause_step_tick();
    if (psx_host_pause_depth() > 0) host_pause_loop();
    return true;
}

// Input into the serial port; returns the frame's pad word.
int32_t take_input(int32_t override_pad, bool netplay, bool headless) {
    if (netplay) {
        psx_netplay_finish_frame();
        return override_pad;
    }
    mod_controller_source_begin_frame();
    int32_t pad = override_pad;
    if (!psx_selfcheck_input_locked()) pad = choose_pad_word(override_pad);
    if (!psx_selfcheck_replay_input() && !input_route_observer_terminal_frame()) {
        (headless ? s_neighbours.sample_headless_pad : s_neighbours.sample_pad)(pad);
        replay_session_owns_p1();
        env_pad_hold_apply();
    }
    psx_selfcheck_finish_frame(0);
    return pad;
}

void start_render_thread_once(const psx::startup::SessionValues& session) {
    if (s_frame.render_thread_latch) return;
    s_frame.render_thread_latch = true;
    gl_renderer_set_present_thread(session.present_thread_requested ? 1 : 0, session.present_thread_slots);
    if (session.gl_presenter && gr_backend() == kOpenGlBackend &&
        gl_renderer_render_thread_start(session.render_thread_frames)) {
        // A planned exit (SIGTERM, the debug port's quit) leaves through exit(), whose static
        // destructors and Mesa's own teardown must not run under a render thread still drawing.
        host_exit_add_thread_stop(gl_renderer_render_thread_stop);
        apply_present_cadence();
        log_present_cadence();
        // The ring's count after its clamp, not the one asked for.
        std::printf("vavadadiz: render thread on (OpenGL, %d frame(s) in flight)\n",
                    psx::gl::rth_frames_ahead_requested());
        if (session.frame_gen_requested) {
            gl_renderer_set_frame_generation_method(session.frame_gen_method);
            gl_renderer_set_frame_generation(1);
            std::printf("vavadadiz: Smooth motion (frame generation) on (render thread, from surplus only)\n");
        }
    } else {
        std::printf(
            "vavadadiz: render thread requested but not started (needs the OpenGL backend without netplay, "
            "frame interpolation or a 24-bit display)\n");
        if (session.frame_gen_requested)
            std::printf("vavadadiz: Smooth motion (frame generation) needs the render thread; off\n");
    }
    std::fflush(stdout);
}

void configure_frame_generation(const psx::startup::SessionValues& session) {
    const PresentCadence& c = present_cadence();
    const double display_hz =
        c.host_highest_refresh_hz > 0 && session.vsync_mode == 2 ? c.host_highest_refresh_hz : c.host_refresh_hz;
    const double guest_hz = c.guest_interval_ms > 0 ? 1000.0 / c.guest_interval_ms : 0.0;
    gl_renderer_frame_gen_configure(display_hz, guest_hz);
}

void netplay_end_of_frame(const FrameResult& result) {
    if (psx_return_to_lobby_requested()) {
        psx_netplay_rb_flush_resume();
    } else {
        netplay_barrier_admit(result.pad_word);
        psx_netplay_rb_flush_resume();
    }
    if ((result.status & kFrameSkipped) || psx_return_to_lobby_requested() || psx_netplay_is_resimulating() ||
        psx_netplay_rb_tip_holding())
        return;
    if (!gpu_display_is_depth24() && psx_netplay_catchup_budget() >= 1) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    if (present_should_wall_pace()) host_pacer_wait(present_cadence().pacer_interval_ms);
    latency_ring_mark(LATENCY_MARK_PACER_DONE);
}

} // namespace

FrameResult sdl_vblank_present_body() {
    const auto& session = psx::startup::session_values();
    const bool headless = session.headless;

    host_soft_exit_poll();
    psx_scheduler_top_level_resume_clear();
    ++s_frame_count;
    const uint64_t frame = s_frame_count;

    const int route_result = s_neighbours.route_boundary();
    if (route_result >= 0) host_exit("input_route_markers_complete", route_result);
    const int32_t override_pad = s_neighbours.route_release_override();

    host_frame_stamp(frame, g_dirty_ram_insns_run, 0);
    psx_local_mouse_begin(host_window(), pad_ext_live(input_context(override_pad, headless)));

    RuntimePerfFrameScope perf_scope; // stamps the frame's end on every way out
    bool load_turbo = false, reached_present = false;
    PostLoadProbeScope probe_scope(load_turbo, reached_present); // one probe line after a load
    host_frame_reports(frame);
    stack_profile_note_frame(frame);

    run_code_services();
    poll_disc_requests();
    if (headless)
        while (psx_runtime_menu_is_open()) runtime_menu_host_loop();
    gamepad_hotkey_reservation();
    if (!headless && !run_host_side(override_pad)) return FrameResult{0, -1};
    if (headless) host_pause_step_tick();
    if (headless && psx_host_pause_depth() > 0) host_pause_loop();

    const bool netplay = psx_netplay_active() != 0;
    const int32_t pad = take_input(override_pad, netplay, headless);
    note_frame_pad_word(pad);
    FrameResult result{netplay ? 1u : 0u, pad};

    if (!headless || psx::switches::kRumbleTrace.get()) frame_rumble();
    latency_ring_frame_begin();
    // A re-simulated frame replays the past: the post-load boost counts live frames only.
    if (!psx_netplay_is_resimulating() && !psx_selfcheck_resim_active()) cdrom_savestate_boost_vblank();
    load_acceleration_and_audio_sink();
    run_frame_hooks();
    refresh_display_aspect();

    if (headless) {
        result.status |= kFrameSkipped;
        return result;
    }
    refresh_host_display_cadence(0, 0);
    if (pace_and_present_frame())
        result.status |= kFrameSkipped;
    else
        reached_present = true;
    return result;
}

void host_pacer_wait(double interval_ms) {
    const uint64_t start = dynres_pacer_wait_start();
    const uint64_t perf_stamp = runtime_perf_stamp();
    s_neighbours.pacer_wait(interval_ms);
    runtime_perf_add(PerfCounter::PacerWait, perf_stamp);
    dynres_pacer_wait_done(start);
}

PadInputContext host_input_context(int32_t override_pad, bool headless) {
    return input_context(override_pad, headless);
}

FrameNeighbours& frame_neighbours() { return s_neighbours; }

FrameResult host_frame_last_result() { return s_frame.last_result; }

uint64_t host_frame_vblank_entry(uint64_t value) {
    sdl_vblank_present();
    return value;
}

void host_frame_register() { gpu_set_vblank_callback(host_frame_vblank_entry); }

void host_frame_reset() {
    s_frame_count = 0;
    s_frame = HostFrameState{};
    s_neighbours = kRealNeighbours;
}

} // namespace psx::frontend

extern "C" void sdl_vblank_present(void) {
    using namespace psx::frontend;
    const auto& session = psx::startup::session_values();
    sync_guest_cadence_to_video_standard();
    const FrameResult result = sdl_vblank_present_body();
    s_frame.last_result = result;
    if (session.render_thread_requested) {
        start_render_thread_once(session);
        if (session.frame_gen_requested) configure_frame_generation(session);
        gl_renderer_render_thread_frame_boundary();
    }
    psx_selfcheck_flush_load();
    if (g_dynres && session.gl_presenter) dynres_frame_step();
    if (static_cast<uint32_t>(result.status) == 0) return;
    netplay_end_of_frame(result);
}
