/* Frame generation's primitive records: one per triangle of a closed frame record, the unit
 * the camera fit compares between two frames. Positions are relative to the display origin. */
#ifndef VDZ_RENDER_GL_FG_PRIMS_H
#define VDZ_RENDER_GL_FG_PRIMS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct FgPrim {
    int32_t op;        /* index of the triangle's op in its record */
    uint32_t key;      /* appearance hash with the relative draw area */
    uint32_t view_key; /* the relative draw area alone */
    float area[4];     /* draw area x1, y1, x2, y2 */
    uint32_t src[3];   /* vertex source ids, 0: none */
    float sx[3], sy[3];
    float vx[3], vy[3], vz[3]; /* view-space position per vertex */
    float h[3];                /* projection distance per vertex */
    float depth[3];
} FgPrim;

typedef struct FgPrimList {
    FgPrim* items;
    uint32_t count;
    uint32_t capacity;
} FgPrimList;

/* FNV-1a over the little-endian bytes of n words, from start. */
PSX_EXPORT uint32_t fg_hash(uint32_t start, const uint32_t* words, int n);
PSX_EXPORT void fg_prims_reset(FgPrimList* list);
PSX_EXPORT void fg_prims_free(FgPrimList* list);
/* Appends a copy; 0 when the storage cannot grow. */
PSX_EXPORT int fg_prims_add(FgPrimList* list, const FgPrim* prim);

PSX_END_DECLS

#endif
