#include "machine/dma/dma_source_model.h"

extern "C" {

int dma_source_transfer_active(void) { return 0; }
int dma_cpu_source_halted(void) { return 0; }
void dma_source_gpu_service_at(uint64_t) {}

} // extern "C"
