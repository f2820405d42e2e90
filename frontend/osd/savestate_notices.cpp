/*
 * Turns each reported save or load into an on-screen message, and after a load clears what the
 * front end still holds from the moment before it. The four C callbacks at the end are the entry
 * points; the two load callbacks share one counter, which other code reads to notice that the
 * machine's state was replaced. Calls that tests replace go through a table of function pointers,
 * which the reset function fills with the real ones again.
 */
#include "frontend/osd/savestate_notices.h"

#include <cstdio>

#include "codegen/loader/overlay_loader.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/mdec/mdec.h"
#include "frontend/audio/audio_output.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frontend_switches.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform.h"
#include "frontend/frame/post_load_probe.h"
#include "frontend/present/present_paths.h"
#include "frontend/video/dynres_step.h"
#include "gpu/depth24.h"
#include "gpu/gpu_diagnostics.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/bus.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_frame.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/passes/projection_capture.h"
#include "render_vk/vk_presenter.h"

namespace psx::frontend {

namespace {

constexpr uint32_t kNoticeMs = 2000;
constexpr uint32_t kRefusalMs = 3000;
constexpr uint32_t kMovieFrames = 8; // the MDEC decoded this recently: a movie may show

struct NoticeState {
    uint64_t load_count = 0;
};
NoticeState s_notices;

int mdec_recent(uint32_t frames) { return mdec_recently_active(frames); }

const NoticeNeighbours kRealNeighbours{
    gpu_display_is_depth24,    mdec_recent,         cdrom_fmv_stream_pending, cdrom_xa_stream_active,
    present_note_state_loaded, audio_request_flush,
};
NoticeNeighbours s_n = kRealNeighbours;

// One sign is enough, and the checks stop at the first that holds. The MDEC counts if it decoded
// within the last 8 frames.
bool movie_may_show() {
    return s_n.display_depth24() || s_n.mdec_recently_active(kMovieFrames) || s_n.fmv_stream_pending() ||
           s_n.xa_stream_active();
}

} // namespace

uint64_t savestate_load_count() { return s_notices.load_count; }

NoticeNeighbours& notice_neighbours() { return s_n; }

void savestate_notices_reset() {
    s_notices = NoticeState{};
    s_n = kRealNeighbours;
    input_guard_reset();
}

} // namespace psx::frontend

extern "C" {

void psx_frontend_on_savestate_notify(int is_load, unsigned slot, int ok) {
    using namespace psx::frontend;
    struct Texts {
        const char* quick;
        const char* slot;
    };
    static constexpr Texts kTexts[2][2] = {
        {{"Quick save failed", "Save failed slot %d"}, {"Quick saved", "Saved slot %d"}},
        {{"Quick load failed", "Load failed slot %d"}, {"Quick loaded", "Loaded slot %d"}},
    };
    // The row is save or load, the column failure or success: is_load 0 with ok 1 picks "Quick
    // saved" and "Saved slot %d". Any nonzero flag counts as 1, so neither index can leave the
    // table.
    const Texts& t = kTexts[is_load ? 1 : 0][ok ? 1 : 0];
    if (ok && !is_load) psx_savestate_menu_note_slots_changed();
    // Only a good load arms the guard; a failed load and a save leave the player's input alone.
    if (ok && is_load) savestate_input_guard_arm();
    char text[64];
    // Slot 12 is the quick slot and has no number in its text. The others count from 0 inside and
    // from 1 on screen, so slot 0 reads "Saved slot 1".
    if (slot == kQuickSlot)
        std::snprintf(text, sizeof text, "%s", t.quick);
    else
        std::snprintf(text, sizeof text, t.slot, static_cast<int>(slot) + 1);
    host_osd_push(text, kNoticeMs);
}

void psx_frontend_on_savestate_refused(int, unsigned, const char* reason) {
    // A refusal without a reason shows nothing.
    if (reason) host_osd_push(reason, psx::frontend::kRefusalMs);
}

void psx_frontend_on_savestate_loaded(void) {
    using namespace psx::frontend;
    ++s_notices.load_count;
    psx_projection_reset_session();
    psx_local_mouse_reset();
    mod_runtime_on_savestate_loaded();
    dynres_note_savestate_loaded();
    // The machine now holds another moment: nothing measured or shown before it applies.
    s_n.present_note_state_loaded();
    fps_telemetry_restart_window();
    frame_pacer_reset(frame_pacer_shared());
    s_n.audio_flush();
    gpu_depth24_on_savestate_loaded();
    // Both renderers are told, whichever one presents. Invalidating the present comes after the
    // restaging.
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
    post_load_probe_on_state_loaded();
}

// The lighter path for snapshots: it counts the load, flushes audio and restages video memory as a
// full load does, but leaves projection, mouse, mods, dynamic resolution, frame rate window and
// pacing as they are.
void psx_frontend_on_rb_snap_loaded(void) {
    using namespace psx::frontend;
    ++s_notices.load_count;
    s_n.audio_flush();
    // Only a movie's picture can be stale enough to show; otherwise the present runs on.
    if (movie_may_show()) s_n.present_note_state_loaded();
    gl_renderer_restage_vram_after_savestate();
    vk_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
    psx_netplay_on_rb_snap_loaded();
}

} // extern "C"
