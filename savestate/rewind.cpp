#include "savestate/rewind.h"

extern "C" {
int psx_rewind_is_open(void) { return 0; }
void psx_rewind_note_frame(void) {}
void psx_rewind_present_tick(uint64_t) {}
}
