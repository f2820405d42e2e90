#include "codegen/capture/autocapture.h"

extern "C" void overlay_autocapture_tick(void) {}
