/*
 * Holds a single title block flag, normalised to 0 or 1.
 */
#include "savestate/rewind.h"

namespace {
int s_title_blocked = 0;
}

extern "C" {
void psx_rewind_set_title_blocked(int blocked) { s_title_blocked = blocked ? 1 : 0; }
int psx_rewind_title_blocked(void) { return s_title_blocked; }
}
