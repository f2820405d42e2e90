/* Audio-driven pacing: a mod may pace the guest by the audio device instead of the
 * display. Off until one asks for it. */
#ifndef VDZ_MODRT_AUDIO_PACING_H
#define VDZ_MODRT_AUDIO_PACING_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while audio-driven pacing is on. */
PSX_EXPORT int psx_audio_sync_enabled(void);
PSX_EXPORT void psx_audio_sync_set_enabled(int on);
/* The session's audio buffer target: 80 ms while audio sync is on, else `ms`. */
PSX_EXPORT int psx_audio_sync_target(int ms);

PSX_END_DECLS

#endif
