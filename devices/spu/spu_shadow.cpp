#include "devices/spu/spu_shadow.h"

// No shadow mix yet: it is off and leaves every block as the SPU rendered it.
extern "C" {
int spu_shadow_enabled(void) { return 0; }
void spu_shadow_reset(void) {}
void spu_shadow_process(int16_t*, int32_t) {}
void spu_shadow_get_info(SpuShadowInfo* out) {
    if (out) *out = SpuShadowInfo{};
}
}
