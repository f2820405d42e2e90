/*
 * Each function ignores its arguments, returns 0 and leaves output buffers untouched.
 */
#include "savestate/savestate_slots.h"

extern "C" {
int savestate_request_save(int) { return 0; }
int savestate_slot_exists(int) { return 0; }
int savestate_slot_mtime(int, time_t*) { return 0; }
int savestate_read_thumb(int, uint32_t*, int, int) { return 0; }
}
