/*
 * Answers the transfer-model queries as for a model that never runs: nothing active, no halt, and
 * an empty wire form.
 */
#include "machine/dma/dma_source_model.h"

extern "C" {

int dma_source_transfer_active(void) { return 0; }
int dma_cpu_source_halted(void) { return 0; }
void dma_source_gpu_service_at(uint64_t) {}
int dma_src_active(void) { return 0; }
size_t dma_src_wire_bytes(void) { return 0; }
void dma_src_wire_write(uint8_t*) {}
int dma_src_wire_read(const uint8_t*, size_t) { return 0; }

} // extern "C"
