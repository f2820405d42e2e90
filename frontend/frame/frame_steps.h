// Steps of the host frame, in its order. Those whose own decisions arrive later are named
// places that do nothing yet, or the least the frame needs of them (frame_steps.cpp); the
// hotkey steps live in hotkeys.cpp, the pacing and present in frame_pacing.cpp, the aspect
// refresh in present_paths.cpp.
#pragma once

#include <cstdint>

namespace psx::frontend {

// Reports and telemetry: readiness receipt, frame report, exit-after-time, performance
// diagnostics, FPS telemetry.
void host_frame_reports(uint64_t frame);
// Gamepad buttons a hotkey uses alone are kept from the game.
void gamepad_hotkey_reservation();
// Empties the event queue into hotkey, hot-plug and window actions; false when the session
// must end this frame (netplay stops softly). event_drain.cpp.
bool drain_host_events();
// Carries out what the in-game menu asked for since the last frame. pause_service.cpp.
void host_pause_service();
void menu_chord();
void player1_gamepad_reopen();
void hotkeys_and_fast_forward_latch();
// Replay and route control: the pad word this frame uses, from the route's override.
int32_t choose_pad_word(int32_t route_override);
void frame_rumble();
// Load acceleration, load transitions, FMV skip and the audio sink.
void load_acceleration_and_audio_sink();
void run_frame_hooks();
void refresh_display_aspect();

} // namespace psx::frontend
