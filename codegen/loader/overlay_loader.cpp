#include "codegen/loader/overlay_loader.h"

extern "C" {
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
}
