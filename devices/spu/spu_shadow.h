/* The high-quality shadow mix beside the SPU: asked once per block whether it runs, and
 * handed every finished block, which it may replace in place once it is proven. */
#ifndef VDZ_DEVICES_SPU_SPU_SHADOW_H
#define VDZ_DEVICES_SPU_SPU_SHADOW_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int spu_shadow_enabled(void);
PSX_EXPORT void spu_shadow_reset(void);
PSX_EXPORT void spu_shadow_process(int16_t* frames, int32_t count);

/* The shadow mix's state as the timing report shows it. */
typedef struct SpuShadowInfo {
    int enabled;
    int proven;
    unsigned long long reverts;
    double correlation;
    double level_ratio;
    double gain;
} SpuShadowInfo;
PSX_EXPORT void spu_shadow_get_info(SpuShadowInfo* out);

PSX_END_DECLS

#endif
