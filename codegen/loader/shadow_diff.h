/* Native-versus-interpreter shadow runs of the overlay loader. Their entries the machine
 * calls are declared in the machine's seam. */
#ifndef VDZ_CODEGEN_LOADER_SHADOW_DIFF_H
#define VDZ_CODEGEN_LOADER_SHADOW_DIFF_H

#include "machine/seams/codegen.h"

#endif
