/* The high-quality shadow mix ("spu_hq"): a floating-point mix of the voices with cubic
 * interpolation that replaces the SPU's own block only after a verifier has shown, over
 * windows of 65,536 frames, that it follows the canonical mix. No reverb, no CD audio:
 * CD input sends the block back to the canonical mix at once. */
#ifndef VDZ_DEVICES_SPU_SPU_SHADOW_H
#define VDZ_DEVICES_SPU_SPU_SHADOW_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum { SPU_SHADOW_TAP_FRAMES = 2048, SPU_SHADOW_VOICES = 48, SPU_SHADOW_HISTORY = 1024 };

/* One voice's part of one frame, as the mix stepped it. */
typedef struct SpuShadowVoiceTap {
    int16_t x[4];  /* decoded block samples at i-1, i, i+1, i+2 (clamped into the block) */
    float t;       /* pitch counter / 4096 */
    uint16_t env;  /* envelope level before this frame's step */
    int16_t vol_l; /* current volume / 2 */
    int16_t vol_r;
    uint8_t valid;
} SpuShadowVoiceTap;

typedef struct SpuShadowFrame {
    SpuShadowVoiceTap voice[SPU_SHADOW_VOICES];
    int16_t main_l; /* main volume / 2 */
    int16_t main_r;
    uint32_t enabled; /* SPUCNT bit 15 */
} SpuShadowFrame;

typedef struct SpuShadowTapBuffer {
    SpuShadowFrame frame[SPU_SHADOW_TAP_FRAMES];
    uint32_t count;
} SpuShadowTapBuffer;

typedef struct SpuShadowInfo {
    uint32_t enabled;
    uint32_t proven;
    uint64_t reverts;
    float correlation;
    float level_ratio;
    float gain;
    char reason[160];
} SpuShadowInfo;

typedef struct ShadowVerifier {
    float follower[4]; /* canon left, canon right, shadow left, shadow right */
    float canon[SPU_SHADOW_HISTORY][2];
    float shadow[SPU_SHADOW_HISTORY][2];
    uint32_t points;
    uint32_t frame; /* 0..63 */
    uint32_t strikes;
    float gain;
    uint32_t calibrated;
    float calibration[3];
    uint32_t calibration_count;
    uint32_t proven;
    uint32_t required; /* good windows needed: 1, 2, 4, 8, 16 */
    uint32_t good_run;
    uint64_t reverts;
    char message[160]; /* non-empty: armed */
    float correlation;
    float level_ratio;
} ShadowVerifier;

enum { SHADOW_NO_VERDICT = 0, SHADOW_GOOD_WINDOW = 1, SHADOW_BAD_WINDOW = 2 };

/* The player's setting; PSX_AUDIO_SHADOW, when set, overrides it. */
PSX_EXPORT void spu_shadow_set_enabled(int enabled);
PSX_EXPORT int spu_shadow_enabled(void);
/* spu_init: everything but the switch. */
PSX_EXPORT void spu_shadow_reset(void);
/* After every rendered block; replaces the block in place while proven. */
PSX_EXPORT void spu_shadow_process(int16_t* frames, int32_t count);
PSX_EXPORT SpuShadowTapBuffer* spu_shadow_tap_buffer(void);
PSX_EXPORT uint32_t spu_shadow_tap_count(void);
PSX_EXPORT void spu_shadow_get_info(SpuShadowInfo* out);
PSX_EXPORT void shadow_verifier_init(ShadowVerifier* v);
/* One frame of both mixes as floats in -1..1; SHADOW_... */
PSX_EXPORT int shadow_verifier_judge(float canon_l, float canon_r, float shadow_l, float shadow_r, ShadowVerifier* v);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::spu {
/* Before the mix records a block: it writes voice taps 0..voices-1 of every frame itself
 * (0: none); everything else is cleared here, but only where an earlier block left
 * something. The shadow mix reads no voice past them. */
void shadow_prepare_taps(int voices);
/* A shadow sample in -1..1 as PCM: scaled, limited, truncated toward zero. */
int16_t shadow_to_pcm(float value);
} // namespace psx::spu
#endif

#endif
