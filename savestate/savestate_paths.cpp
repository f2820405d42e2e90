/*
 * Both directory queries return a constant string that callers must not free.
 */
#include "savestate/savestate_paths.h"

extern "C" {
const char* savestate_root_dir(void) { return ""; }
const char* savestate_dir(void) { return ""; }
}
