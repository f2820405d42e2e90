/*
 * Defines the switch that selects legacy audio output from the environment.
 */
#include "frontend/audio/audio_switches.h"

namespace psx::switches {

const psx::env::Switch<bool> kAudioLegacy{"VAVADADIZ_AUDIO_LEGACY", psx::env::set_nonempty_not_zero};

} // namespace psx::switches
