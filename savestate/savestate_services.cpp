#include "savestate/savestate_services.h"

#include <cstring>

#include "devices/seams/savestate.h"

namespace {
uint32_t s_disc_scope = 0; // the roster disc whose slots saves go to; 0: single disc
int s_title_blocked = 0;
} // namespace

extern "C" {

volatile int g_psx_savestate_pending = 0;

void savestate_set_title_blocked(int blocked) { s_title_blocked = blocked ? 1 : 0; }
int savestate_title_blocked(void) { return s_title_blocked; }

void savestate_set_disc_scope(int disc) { s_disc_scope = disc > 0 ? (uint32_t)disc : 0; }
uint32_t savestate_disc_scope(void) { return s_disc_scope; }

} // extern "C"
