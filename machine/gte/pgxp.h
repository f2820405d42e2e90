/* Precise geometry shadow of guest words. */
#ifndef VDZ_MACHINE_GTE_PGXP_H
#define VDZ_MACHINE_GTE_PGXP_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Forgets the precise value shadowing the word at a physical address. */
PSX_EXPORT void pgxp_invalidate_word(uint32_t phys);

PSX_END_DECLS

#endif
