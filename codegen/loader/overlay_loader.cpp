#include "codegen/loader/overlay_loader.h"

extern "C" {
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
}

// No compiled libraries are loaded yet: every PC is left to the interpreter.
extern "C" int overlay_loader_call_native(CPUState*, uint32_t) { return 0; }
extern "C" int overlay_loader_dispatch(CPUState*, uint32_t) { return 0; }
