/* Precision and correction layer around the plain GTE. */
#ifndef VDZ_MACHINE_GTE_GTE_PRECISION_H
#define VDZ_MACHINE_GTE_GTE_PRECISION_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Forgets every precise position and NCLIP memo (state loads call it). */
PSX_EXPORT void gte_precision_timeline_invalidate(void);

PSX_END_DECLS

#endif
