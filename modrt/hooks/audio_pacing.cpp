/*
 * Keeps one process-wide atomic switch that, while on, replaces any requested audio buffer target
 * with 80 ms.
 */
#include "modrt/hooks/audio_pacing.h"

#include <atomic>

namespace {
std::atomic<bool> s_audio_sync{false};
}

extern "C" {
int psx_audio_sync_enabled(void) { return s_audio_sync.load() ? 1 : 0; }
void psx_audio_sync_set_enabled(int on) { s_audio_sync.store(on != 0); }
int psx_audio_sync_target(int ms) { return s_audio_sync.load() ? 80 : ms; }
}
