#include "devices/spu/audio_trace.h"

// The trace records nothing yet; producers already call it where it will listen.
extern "C" {
void audio_trace_event(uint32_t, int32_t, uint32_t) {}
void audio_trace_pcm(uint32_t, const int16_t*, int32_t) {}
}
