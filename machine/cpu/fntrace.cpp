#include "machine/cpu/fntrace.h"

namespace {
int s_game_started = 0;
}

extern "C" {
int fntrace_is_game_started(void) { return s_game_started; }
void fntrace_restore_game_started(int flag) { s_game_started = flag ? 1 : 0; }
}
