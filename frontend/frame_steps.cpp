#include "frontend/frame_steps.h"

#include "frontend/audio/audio_output.h"
#include "frontend/host_frame.h"
#include "frontend/platform/platform.h"
#include "frontend/present_cadence.h"

namespace psx::frontend {

void gamepad_hotkey_reservation() {}

bool drain_host_events() {
    platform::Event event;
    while (platform::poll_event(&event)) {}
    return true;
}

void host_pause_service() {}
void menu_chord() {}
void player1_gamepad_reopen() {}
void hotkeys_and_fast_forward_latch() {}
int32_t choose_pad_word(int32_t route_override) { return route_override; }
void load_acceleration_and_audio_sink() { sdl_audio_pump(audio_host_mode() == kAudioSinking); }
void run_frame_hooks() {}
void refresh_display_aspect() {}

bool pace_and_present_frame() {
    // Until the presenters land, the frame keeps time on the pacer alone.
    if (present_should_wall_pace()) host_pacer_wait(present_cadence().pacer_interval_ms);
    return false;
}

} // namespace psx::frontend
