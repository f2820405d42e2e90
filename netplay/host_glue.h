/* The host's side of a netplay match: the admission barrier, the soft exit's checks, the
 * present holds and notes, the local split view and its crop, and the scripted test pad.
 * The glue reaches the match and the host through a neighbours table, so a fake active
 * session can drive it. */
#ifndef VDZ_NETPLAY_HOST_GLUE_H
#define VDZ_NETPLAY_HOST_GLUE_H

#include <stddef.h>
#include <stdint.h>

#include "gpu/display_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The match's frame: catch-up presents while a re-simulation runs. */
PSX_EXPORT int netplay_replay_catchup_should_live_present(uint32_t remaining);
/* 1 when the image was cropped in place to the local player's half. */
PSX_EXPORT int crop_present_to_netplay_local_viewport(uint32_t* pixels, int* width, int rows);
/* 1 while the dual-raster path presents through OpenGL. */
PSX_EXPORT int netplay_gl_dual_quality(void);
/* 1 when a local split view of the match applies to a frame of this display. */
PSX_EXPORT int netplay_game_local_view(const GpuDisplayInfo* info);

PSX_END_DECLS

#ifdef __cplusplus
#include <map>
#include <string>

#include "devices/disc/disc_identity.h"

// The match's expectation of a disc image: the title's template, with the fingerprint the
// per-disc map holds for the image's upper-case file stem.
VAVAdadizV4::NetplayDiscExpect netplay_expect_for_disc(const std::string& path);

namespace psx::netplay {

// Start-up's template and per-disc fingerprints (keys: upper-case file stems).
void set_disc_expect(const VAVAdadizV4::NetplayDiscExpect& base, const std::map<std::string, std::string>& per_disc);
// The upper-case stem of a disc file's path ("disc2.cue" -> "DISC2").
std::string disc_stem_key(const std::string& path);

// What the glue asks of the match and the host. Every entry is set; the defaults are the
// facade's and the host's own.
struct GlueNeighbours {
    int (*active)();
    uint64_t (*now_ms)();            // the host's millisecond clock
    int (*local_port)();
    int (*last_frame_vertical_split)();
    uint32_t (*boot_mismatch_since_ms)();
    int (*keep_lobby)();             // the session returns to the launcher
    void (*pump_host_events)();      // pumps the window's events and drops quit requests
    int (*peer_disconnected)(uint32_t timeout_ms);
    int (*poll_admit)();
    int (*lobby_return_requested)();
    uint32_t (*sim_tick)();
    int (*is_running)();
    int (*in_load_barrier)();
    void (*wait_recv)(int wait);
    // The host's display aspect: set fixed (adaptive off), set adaptive up to a limit,
    // and the one in effect. The setters log what they choose.
    void (*set_fixed_aspect)(uint32_t w, uint32_t h);
    void (*set_adaptive_aspect)(uint32_t max_w, uint32_t max_h);
    void (*display_aspect)(int* w, int* h);

    // The rollback's holds and the barrier's helpers.
    int (*needs_local_sample)();
    int (*tip_holding)();
    int (*media_keyframe_busy)();
    int (*fmv_media_active)();
    int (*rollback_active)();
    int (*resimulating)();
    uint32_t (*episode_target)();
    void (*flush_resume)();
    // The front end's: the freeze detector's pause, the starvation heartbeat, whether a
    // window exists, the window's events drained through the host's input sink (the
    // ending a quit or Escape asks for, else null), the gamepads' update, and the local
    // pad record built and staged from a source and a word (see LocalPadSource).
    void (*heartbeat_paused)(int paused);
    void (*starvation_heartbeat)();
    int (*has_window)();
    const char* (*drain_window_events)();
    void (*update_gamepads)();
    void (*stage_local_pad)(int source, uint16_t word, int released);

    // The present hold: the host frame interval in milliseconds, which presenter is in
    // use, OpenGL's interpolation pause and hold-last present (0 when it declines), and
    // the software path's re-present of its last frame (0 without renderer, texture or
    // frame).
    double (*frame_interval_ms)();
    int (*gl_in_use)();
    int (*vk_in_use)();
    void (*gl_suspend_interpolation)();
    int (*gl_hold_last)();
    int (*software_hold_last)();
    int (*gl_cpu_auth_dual)();
};
const GlueNeighbours& default_glue_neighbours();
const GlueNeighbours& glue_neighbours();
// Swaps the table; returns the one before.
GlueNeighbours set_glue_neighbours(const GlueNeighbours& n);

// The front end's present timing switch, which start-up passes on.
void set_present_timing(bool on);
bool present_timing();

// Where the local pad record of a barrier pass comes from: the scripted test word, a
// forced word (the host frame's, or a released word a negotiating profile forces), the
// live sample of player 1, or a released record without a window.
enum LocalPadSource : int { kPadScripted = 0, kPadForced = 1, kPadLive = 2, kPadReleased = 3 };
// The source and word for a barrier pass: forced is the barrier's argument (-1: sample).
struct LocalPadChoice {
    int source;
    uint16_t word;
    int released; // the first 64 ticks: every button released, sticks centred
};
LocalPadChoice choose_local_pad(int32_t forced, uint32_t tick, bool has_window, bool negotiates_settings);

// The netplay present state the host frame reads to choose its present path.
struct NetplayPresentFlags {
    bool present_ready = false; // the netplay present path is set up
    bool scale_pinned = false;  // the simulation runs at internal scale 1
    bool sw_forced = false;     // the software renderer presents
    bool dual_raster = false;   // software at 1x is the authority, OpenGL presents scaled
};
NetplayPresentFlags& present_flags();
// The software present's effective scale: 1 while a netplay path pins it, else configured.
int effective_present_scale(int configured);
// The hold interval: the frame interval rounded, clamped to 8..33 ms.
uint32_t hold_interval_ms(double frame_interval_ms);
// Forgets the hold and catch-up stamps and the flags (tests, a new session).
void present_state_reset();

// The local split mode (1: vertical split) and the local-view aspect mode (0 none, 1 16:9,
// 2 21:9, 3 adaptive, 4 fixed) start-up derives from the title's configuration.
void set_local_view_modes(int split_mode, int aspect_mode);
int local_split_mode_from(const char* text);
int local_view_aspect_mode_from(const char* text);

// The admission stall limit in milliseconds from its setting's text: 2,000 to 600,000 are
// taken, anything else gives 20,000.
uint32_t admit_stall_ms_from(const char* text);
uint32_t admit_stall_ms();

// The scripted pad word of a test player at a simulation tick, or -1 with the seed 0.
int test_input_word(uint32_t seed, uint32_t from_tick, bool hold, uint32_t tick);
// The same from the test-pad settings at a simulation tick, announced once; -1 when off.
int scripted_test_word(uint32_t tick);
// The first 64 ticks run with every button released.
constexpr uint32_t kReleasedTicks = 64;

// The logical width of the software present: the height (480 times the scale) times the
// display aspect, 640 when the aspect gives no positive width.
int present_logical_width(int scale, int aspect_w, int aspect_h);

// The launcher adapter's LAN lobby state: what a lobby screen would show of a LAN match. One
// process-wide instance is constructed empty at start-up and destroyed at exit; nothing in a
// build without a netplay transport reads or writes it.
struct AeLanLobbyState {
    std::string host_name, host_address, host_port, session_id, lobby_code, game_id;
    std::string game_title, game_region, disc_serial, disc_toc, bios_name, bios_hash;
    std::string build_id, player_name, player_seat, peer_name, peer_address, peer_seat;
    std::string transport, relay_address, status_text, error_text, ping_text, ready_text;
};
const AeLanLobbyState& lan_lobby_state();

} // namespace psx::netplay
#endif

#endif
