#include "frontend/frame_steps.h"

#include "frontend/audio/audio_output.h"
#include "frontend/fast_forward.h"
#include "frontend/hotkeys.h"
#include "frontend/host_frame.h"
#include "frontend/platform/platform.h"
#include "frontend/present_cadence.h"

namespace psx::frontend {

bool drain_host_events() {
    platform::Event event;
    while (platform::poll_event(&event)) {}
    return true;
}

void host_pause_service() {}
void load_acceleration_and_audio_sink() {
    // Neither load acceleration nor the FMV skip runs yet; fast forward raises the flag again.
    set_fast_forward_active(turbo_frame().load_acceleration || turbo_frame().fmv_skip);
    sdl_audio_pump(audio_host_mode() == kAudioSinking);
}

} // namespace psx::frontend
