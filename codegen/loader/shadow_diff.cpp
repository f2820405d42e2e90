#include "codegen/loader/shadow_diff.h"

#include "codegen/loader/overlay_loader.h"

// No shadow run is ever in progress until the diff mode exists.
extern "C" {
// A scheduler escape unwinds every native frame, past the loader's own restores.
void overlay_loader_shadow_scheduler_escape_fixup(void) { overlay_loader_escape_reset(); }
void overlay_loader_shadow_escape_fixup(uint64_t) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
int psx_overlay_shadow_diff_active(void) { return 0; }
}
