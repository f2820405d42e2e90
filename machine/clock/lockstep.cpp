#include "machine/clock/lockstep.h"

// Lockstep is off until the comparison machinery is built.
extern "C" {
int g_ls_mode = 0;
int g_ls_suppress_record = 0;
uint32_t ls_read_hook(uint32_t, uint32_t, uint32_t value) { return value; }
void ls_write_hook(uint32_t, uint32_t, uint32_t) {}
void ls_shadow_record_unreplayable(void) {}
void ls_note_exception_entry(void) {}
int psx_lockstep_replay_active(void) { return 0; }
}
