/* Motion blending for mod plugins: guest values recorded every real frame and, inside a
 * render pass, blended values between the previous and the current frame written back.
 * Emulator thread only; every call takes a null set and does nothing (or answers 0 / -1). */
#ifndef VDZ_RENDER_GL_MOTION_BLEND_H
#define VDZ_RENDER_GL_MOTION_BLEND_H

#include <stdint.h>

#include "machine/exported.h"

/* The guest's GTE matrix: rotation in 4.12 fixed point, row order; translation. */
typedef struct PSXMotionMatrix {
    int16_t m[9];
    int16_t pad;
    int32_t t[3];
} PSXMotionMatrix;

/* Kinds of tracked value. */
enum {
    PSX_MOTION_MATRIX = 1,             /* a PSXMotionMatrix, rotation slerped */
    PSX_MOTION_MATRIX_TRANSLATION = 2, /* a PSXMotionMatrix, only the translation blended */
    PSX_MOTION_VEC32 = 3,              /* three i32 */
    PSX_MOTION_VEC16 = 4,              /* three i16 */
    PSX_MOTION_ANGLES = 5,             /* three i16 angles, 4096 a turn, written masked to 12 bits */
    PSX_MOTION_SCALAR = 6,             /* one i32 */
    PSX_MOTION_ROTATION = 7,           /* nine i16, no translation */
};

/* What psx_motion_prepare accepts as plausible per frame; not > 0 means the default
 * (no distance limit; a turn of pi). */
typedef struct PSXMotionLimits {
    double max_distance;
    double max_angle;
} PSXMotionLimits;

typedef struct PSXMotionStats {
    uint32_t entries; /* after duplicates collapsed */
    uint32_t pairs;
    uint32_t rejected;
    uint32_t unmatched;
    uint32_t frame_gap;
} PSXMotionStats;

typedef struct PSXMotionSet PSXMotionSet;

PSX_BEGIN_DECLS

/* FNV-1a over the twelve little-endian bytes of a, b, c: a key for a tracked value. */
PSX_EXPORT uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c);
/* capacity: values per frame, 1..262144; null otherwise or without memory. */
PSX_EXPORT PSXMotionSet* psx_motion_set_create(uint32_t capacity);
PSX_EXPORT void psx_motion_set_destroy(PSXMotionSet* set);
PSX_EXPORT void psx_motion_invalidate(PSXMotionSet* set);
PSX_EXPORT void psx_motion_begin(PSXMotionSet* set, uint32_t frame);
/* 1 when recorded: the value is read from guest memory now. */
PSX_EXPORT int psx_motion_track(PSXMotionSet* set, uint32_t kind, uint32_t address, uint32_t key);
PSX_EXPORT void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out);
PSX_EXPORT void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int write_rotation);
/* Pairs the current frame with the previous one; limits and stats may be null. */
PSX_EXPORT uint32_t psx_motion_prepare(PSXMotionSet* set, const PSXMotionLimits* limits, PSXMotionStats* stats);
/* Writes every pair's blend at t (0 previous, 1 current) at the current value's address. */
PSX_EXPORT void psx_motion_apply(PSXMotionSet* set, double t);
/* out: a PSXMotionMatrix for kinds 1, 2 and 7, one int32_t for 6, three int32_t otherwise.
 * 1 blended, 0 the current value only, -1 not found. */
PSX_EXPORT int psx_motion_blend_at(PSXMotionSet* set, uint32_t kind, uint32_t address, void* out, double t);
/* 1 with the rotation blended and the translation interpolated; else out = b and 0. */
PSX_EXPORT int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, PSXMotionMatrix* out,
                                       double t, double angle_limit);

PSX_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(PSXMotionMatrix) == 32, "the guest's matrix layout");
#endif

#endif
