#include "codegen/capture/autocapture.h"

extern "C" void overlay_autocapture_tick(void) {}
extern "C" int autocompile_busy(void) { return 0; }
