/*
 * Reports audio sync as off at every call, consulting no state.
 */
#include "modrt/audio_pacing.h"

extern "C" int psx_audio_sync_enabled(void) { return 0; }
