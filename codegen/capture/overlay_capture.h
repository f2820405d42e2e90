/* Capture of code the game loads at run time, so later runs can compile it. Its entries
 * the CD-ROM DMA calls are declared in the machine's seam. */
#ifndef VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H
#define VDZ_CODEGEN_CAPTURE_OVERLAY_CAPTURE_H

#include "machine/seams/codegen.h"

#endif
