// Stand-in for the MDEC's event log: the DMA starts and output ends are not recorded, so
// the log is empty. (The input words are counted in the device's own diagnostics.) The
// event log replaces this file as a whole.
#include "devices/mdec/mdec.h"

extern "C" {

void mdec_debug_dma_in_start(uint32_t, uint32_t) {}
void mdec_debug_dma_out_start(uint32_t, uint32_t) {}
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
uint32_t mdec_debug_get_event_total(void) { return 0; }
uint32_t mdec_debug_copy_events(void*, uint32_t) { return 0; }
void mdec_debug_clear(void) {}

} // extern "C"
