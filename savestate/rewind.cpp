#include "savestate/rewind.h"

namespace {
int s_title_blocked = 0;
}

extern "C" {
int psx_rewind_is_open(void) { return 0; }
void psx_rewind_note_frame(void) {}
void psx_rewind_present_tick(uint64_t) {}
void psx_rewind_toggle(void) {}
void psx_rewind_set_title_blocked(int blocked) { s_title_blocked = blocked ? 1 : 0; }
int psx_rewind_title_blocked(void) { return s_title_blocked; }
int psx_rewind_discard_history(void) { return 0; }
void psx_rewind_nav_held(int, int, int, int, uint64_t) {}
}
