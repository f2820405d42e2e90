#include "codegen/loader/shadow_diff.h"

// No shadow run is ever in progress until the diff mode exists.
extern "C" {
void overlay_loader_shadow_scheduler_escape_fixup(void) {}
void overlay_loader_shadow_escape_fixup(uint64_t) {}
int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }
}
