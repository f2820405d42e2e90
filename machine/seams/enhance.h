/* What the machine needs of the game enhancements (implemented in enhance/): text
 * translation's look at every guest function entry. */
#ifndef VDZ_MACHINE_SEAMS_ENHANCE_H
#define VDZ_MACHINE_SEAMS_ENHANCE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Every dispatched guest function, from the function-entry record. */
PSX_EXPORT void text_xlate_on_dispatch(CPUState* ctx, uint32_t pc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The machine's calls into the enhancements; until enhance/ fills it (enhance/machine_seams.cpp),
 * no text translation looks at the calls. */
struct EnhanceSeams {
    void (*text_xlate_on_dispatch)(CPUState* ctx, uint32_t pc);
};
extern EnhanceSeams enhance_seams;
} // namespace psx
#endif

#endif
