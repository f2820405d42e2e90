/*
 * Idle answers for the self-check's frame steps: input is not locked, replayed or overridden, and
 * the remaining calls do nothing.
 */
#include "savestate/selfcheck.h"

extern "C" {
int psx_selfcheck_input_locked(void) { return 0; }
int psx_selfcheck_resim_active(void) { return 0; }
int psx_selfcheck_replay_input(void) { return 0; }
void psx_selfcheck_finish_frame(int) {}
void psx_selfcheck_flush_load(void) {}
int psx_selfcheck_mash_override(uint16_t*) { return 0; }
void psx_selfcheck_note_pad(int, uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
}
