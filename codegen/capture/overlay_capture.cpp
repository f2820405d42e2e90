#include "codegen/capture/overlay_capture.h"

// Nothing is captured until the capture store is configured for a run.
extern "C" {
void overlay_capture_before_dma(uint32_t, uint32_t) {}
void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}
}
