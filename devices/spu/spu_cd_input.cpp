#include "devices/spu/spu_cd_input.h"
#include "devices/spu/spu.h"

// No CD audio ring yet: the mix takes silence and nothing is ever queued.
namespace psx::spu {
void cd_audio_pop(bool, int16_t out[2]) { out[0] = out[1] = 0; }
CdAudioStats cd_audio_stats() { return {}; }
void cd_audio_clear() {}
} // namespace psx::spu

// Frames are dropped until the ring exists; reset still empties what there is.
extern "C" void spu_cd_audio_push(const int16_t*, int32_t) {}
extern "C" void spu_cd_audio_reset(void) { psx::spu::cd_audio_clear(); }
