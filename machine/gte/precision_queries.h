/* What the GPU asks of the GTE's precision layer: the precise record of a vertex word,
 * the geometry-correction switch and the frame-generation sources. */
#ifndef VDZ_MACHINE_GTE_PRECISION_QUERIES_H
#define VDZ_MACHINE_GTE_PRECISION_QUERIES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The precise y of a vertex word's record, as a whole pixel. */
typedef struct GtePrecisionRecord {
    int16_t y;
} GtePrecisionRecord;

/* Non-zero when the word at `addr` has a precise shadow that still belongs to `word`
 * (never while speculating); fills the precise x (16.16), the record and the depth (0: no
 * depth). */
PSX_EXPORT int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                                       uint16_t* depth);
PSX_EXPORT int gte_geometry_correction_enabled(void);

/* One frame-generation source record per candidate: key, call site, view x, y, z, H. */
typedef struct GteFgSourceCandidates {
    uint32_t candidate[2][6];
} GteFgSourceCandidates;
/* Enabling allocates the tables; 0 when they could not be had or on disabling. */
PSX_EXPORT int gte_fg_source_set(int on);
PSX_EXPORT int gte_fg_source_enabled(void);
/* 0, 1 or 2 candidates for a vertex word. */
PSX_EXPORT int gte_fg_source_lookup(uint32_t word, GteFgSourceCandidates* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gte {
/* Test seam: answers gte_precision_load_word in place of the shadows; null restores them.
 * The product never installs one. */
using PrecisionLookup = int (*)(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                                uint16_t* depth);
void precision_lookup_for_tests(PrecisionLookup lookup);
} // namespace psx::gte
#endif

#endif
