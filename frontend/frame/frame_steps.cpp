#include "frontend/frame/frame_steps.h"

#include "frontend/audio/audio_output.h"
#include "frontend/frame/fast_forward.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/frame/host_frame.h"
#include "frontend/frame/load_acceleration.h"
#include "platform/platform.h"
#include "frontend/present/present_cadence.h"
#include "machine/seams/frontend.h"

namespace psx::frontend {

void load_acceleration_and_audio_sink() {
    load_acceleration_frame(static_cast<uint32_t>(s_frame_count));
}

} // namespace psx::frontend
