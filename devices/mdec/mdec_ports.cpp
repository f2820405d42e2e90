#include "devices/mdec/mdec.h"

// An idle decoder until the MDEC is built: takes words, produces none.
extern "C" {
uint32_t mdec_read(uint32_t addr) { return (addr & 4) ? 0x80040000u : 0u; }
void mdec_write(uint32_t, uint32_t) {}
int mdec_dma_write_ready(void) { return 1; }
int mdec_dma_read_ready(void) { return 0; }
void mdec_dma_write_word(uint32_t) {}
uint32_t mdec_dma_write_words(const uint32_t*, uint32_t count) { return count; }
uint32_t mdec_dma_read_word(void) { return 0; }
void mdec_debug_dma_in_start(uint32_t, uint32_t) {}
void mdec_debug_dma_in_end(uint32_t, uint32_t) {}
void mdec_debug_dma_out_start(uint32_t, uint32_t) {}
void mdec_debug_dma_out_end(uint32_t, uint32_t) {}
int mdec_source_active(void) { return 0; }
}
