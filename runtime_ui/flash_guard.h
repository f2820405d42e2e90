/* Flash guard: limits how fast the overall brightness of consecutive ARGB frames may change
 * and detects rapid light-dark alternation (photosensitivity protection). Works in place. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_FLASH_GUARD_H
#define VDZ_FRONTEND_RUNTIME_UI_FLASH_GUARD_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

enum {
    OSTREL_FLASH_GUARD_DEFAULT_LIMIT = 12,
    /* Frames for which alternating flashes stay damped after a detected reversal. */
    OSTREL_FLASH_GUARD_HOLD_FRAMES = 45,
};

typedef struct OstrelFlashGuard {
    uint32_t* stored;
    size_t capacity; /* pixels */
    uint32_t width;
    uint32_t height;
    uint32_t has_stored;
    int32_t limit;              /* 0 to 255; 0 switches the guard off */
    uint32_t reference_mean[3]; /* mean of the last output: bytes 0, 1, 2 (blue, green, red) */
    uint32_t previous_mean[3];  /* mean of the last input */
    int32_t consecutive_limited;
    int32_t last_direction; /* -1, 0, +1 */
    int32_t hold;           /* frames */
    uint64_t frames_seen;
    uint64_t frames_limited;
    uint64_t flash_events;
    uint32_t largest_change;
} OstrelFlashGuard;

typedef struct OstrelFlashGuardStats {
    uint64_t frames_seen;
    uint64_t frames_limited;
    uint64_t flash_events;
    uint32_t largest_change;
    uint32_t hold_active;
} OstrelFlashGuardStats;

PSX_EXPORT OstrelFlashGuard* ostrel_flash_guard_create(void);
PSX_EXPORT void ostrel_flash_guard_destroy(OstrelFlashGuard* state);
PSX_EXPORT void ostrel_flash_guard_set_limit(OstrelFlashGuard* state, int limit);
PSX_EXPORT int ostrel_flash_guard_get_limit(const OstrelFlashGuard* state);
/* Forgets the stored frame, the run of limited frames, the direction and the hold; keeps statistics. */
PSX_EXPORT void ostrel_flash_guard_reset(OstrelFlashGuard* state);
/* 1 when the frame was limited (changed). */
PSX_EXPORT int ostrel_flash_guard_apply(OstrelFlashGuard* state, uint32_t* pixels, int width, int height, int pitch);
PSX_EXPORT void ostrel_flash_guard_get_stats(const OstrelFlashGuard* state, OstrelFlashGuardStats* out);

PSX_END_DECLS

#endif
