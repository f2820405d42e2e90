// Environment switches of the SPU (table: spu_switches.cpp). The two model switches are
// read at every spu_init, which fixes the voice model until the next one.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_GPU_DMA_MODEL" names one of the two bounded source models: the SPU's source voice model.
extern const env::Switch<bool> kSpuSourceModel;
// "PSX_SPU_KEYOFF_MODEL" = "octoshock-1.11.9": the source model's older key-off rule.
extern const env::Switch<bool> kSpuKeyoffModel1119;
// "PSX_AUDIO_SHADOW": 1 on, 0 off, -1 unset (the player's setting decides). The shadow
// mix caches the decision itself.
extern const env::Switch<int> kAudioShadow;

} // namespace psx::switches
