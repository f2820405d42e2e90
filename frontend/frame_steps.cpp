#include "frontend/frame_steps.h"

#include "frontend/audio/audio_output.h"
#include "frontend/fast_forward.h"
#include "frontend/host_hooks.h"
#include "frontend/hotkeys.h"
#include "frontend/host_frame.h"
#include "frontend/load_acceleration.h"
#include "frontend/platform/platform.h"
#include "frontend/present_cadence.h"
#include "machine/seams/frontend.h"

namespace psx::frontend {

bool drain_host_events() {
    platform::Event event;
    while (platform::poll_event(&event)) {
        // An event the sink consumed goes no further; the host's own handling comes after.
        if (psx_host_input_sink_dispatch(&event)) continue;
    }
    return true;
}

void host_pause_service() {}
void load_acceleration_and_audio_sink() {
    load_acceleration_frame(static_cast<uint32_t>(s_frame_count));
}

} // namespace psx::frontend
