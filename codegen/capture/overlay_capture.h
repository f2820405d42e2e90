/* Capture of code the game loads at run time, so later runs can compile it. */
#ifndef VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H
#define VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* A CD-ROM DMA is about to overwrite [address, address + length) of RAM. */
PSX_EXPORT void overlay_capture_before_dma(uint32_t address, uint32_t length);
/* A CD-ROM DMA wrote [address, address + length); host points at the bytes. */
PSX_EXPORT void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t* host);

PSX_END_DECLS

#endif
