/* The audio trace's producer side: PCM taps (0 SPU output, 1 CD input, 2 host, 3 the voice
 * mix before CD audio) and events (1 "REG", 8 "DMA", ...). */
#ifndef VDZ_DEVICES_SPU_AUDIO_TRACE_H
#define VDZ_DEVICES_SPU_AUDIO_TRACE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { AUDIO_TRACE_REG = 1, AUDIO_TRACE_DMA = 8 };
enum { AUDIO_TAP_SPU_OUT = 0, AUDIO_TAP_CD_IN = 1, AUDIO_TAP_HOST = 2, AUDIO_TAP_VOICE_MIX = 3 };

PSX_EXPORT void audio_trace_event(uint32_t kind, int32_t value, uint32_t address);
PSX_EXPORT void audio_trace_pcm(uint32_t tap, const int16_t* frames, int32_t count);

PSX_END_DECLS

#endif
