/* Motion decoder registers and DMA ports. */
#ifndef VDZ_DEVICES_MDEC_MDEC_H
#define VDZ_DEVICES_MDEC_MDEC_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t mdec_read(uint32_t addr);
PSX_EXPORT void mdec_write(uint32_t addr, uint32_t value);
PSX_EXPORT int mdec_dma_write_ready(void);
PSX_EXPORT int mdec_dma_read_ready(void);
PSX_EXPORT void mdec_dma_write_word(uint32_t word);
PSX_EXPORT uint32_t mdec_dma_write_words(const uint32_t* words, uint32_t count);
PSX_EXPORT uint32_t mdec_dma_read_word(void);
PSX_EXPORT void mdec_debug_dma_in_start(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_in_end(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_out_start(uint32_t address, uint32_t words);
PSX_EXPORT void mdec_debug_dma_out_end(uint32_t address, uint32_t words);
/* Non-zero when the decoder produced output within the last `frames` VBlanks. */
PSX_EXPORT int mdec_recently_active(int frames);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the MDEC to the machine: its register window and its ends of DMA channels 0 and 1. */
void mdec_attach();
} // namespace psx
#endif

#endif
