// What happens to a frame's sound while the guest runs faster than real time: played as
// usual, muted with a short fade-out while a movie is skipped (and faded back in after),
// or discarded (the sink) while load acceleration or fast forward runs. Also the catch-up
// sink: when the frame pacer is behind and the audio device starved, the sound that piled
// up is discarded until the buffer is back at its target. Ends with the audio pump.
#pragma once

#include <cstdint>

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* game.toml [runtime] turbo_audio_sink: discard the sound while loads are accelerated. */
PSX_EXPORT extern int32_t g_turbo_audio_sink_enabled;
/* The sink is on this frame. */
PSX_EXPORT extern int32_t g_turbo_audio_sink_active;
PSX_END_DECLS

namespace psx::frontend {

// Frames popped for the fade-out when a skip starts; frames the sound stays muted after it.
inline constexpr uint32_t kSkipFadeOutFrames = 1764;
inline constexpr int32_t kSkipMuteDelayFrames = 8;

// The frame pacer against the wall clock: no deadline yet or one still ahead, past it by
// less than one pacer interval, or by at least one.
enum class PacerLateness { NotDue, Due, OneIntervalLate };

struct AudioSinkFrame {
    uint32_t frame = 0;
    bool fmv_skip = false;
    bool load_acceleration = false;
    bool boot_turbo = false;
    bool fast_forward = false;            // fast forward runs this frame
    double fast_forward_multiplier = 1.0; // -1 for "max"
    bool audio_sync = false;              // audio-driven pacing
    bool netplay = false;
    bool selfcheck_resim = false;
    bool interpolation_owns_cadence = false;
    double pacer_interval_ms = 0;
    // Read only when the catch-up needs it.
    PacerLateness (*pacer_lateness)(double interval_ms) = nullptr;
};

// The sound of one frame, then the pump. Skipped whole in netplay and while the self-check
// re-simulates.
void turbo_audio_sink_frame(const AudioSinkFrame& f);

bool turbo_audio_muted();
bool turbo_audio_catch_up_latched();

void turbo_audio_sink_reset(); // tests

} // namespace psx::frontend
