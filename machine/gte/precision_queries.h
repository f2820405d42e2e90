/* What the GPU asks of the GTE's precision layer: the precise record of a vertex word,
 * the geometry-correction switch and the frame-generation sources. Until the precision
 * tables exist every lookup finds nothing and every switch reads off. */
#ifndef VDZ_MACHINE_GTE_PRECISION_QUERIES_H
#define VDZ_MACHINE_GTE_PRECISION_QUERIES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The precise y of a vertex word's record. */
typedef struct GtePrecisionRecord {
    int16_t y;
} GtePrecisionRecord;

/* Non-zero when a record exists for the vertex word at `addr` whose stored word equals
 * `word`; fills the precise x (16.16), the record and the 16-bit depth (0: not valid,
 * 0xFFFF: clamped). */
PSX_EXPORT int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                                       uint16_t* depth);
PSX_EXPORT int gte_geometry_correction_enabled(void);

/* One frame-generation source candidate: six opaque values. */
typedef struct GteFgSourceCandidates {
    uint32_t candidate[2][6];
} GteFgSourceCandidates;
PSX_EXPORT void gte_fg_source_set(int on);
PSX_EXPORT int gte_fg_source_enabled(void);
/* 0, 1 or 2 candidates for a vertex word. */
PSX_EXPORT int gte_fg_source_lookup(uint32_t word, GteFgSourceCandidates* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gte {
/* Test seam: answers gte_precision_load_word in place of the (empty) tables; null restores
 * them. The product never installs one. */
using PrecisionLookup = int (*)(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                                uint16_t* depth);
void precision_lookup_for_tests(PrecisionLookup lookup);
/* Test seam: the geometry-correction switch as gte_geometry_correction_enabled reports it. */
void geometry_correction_for_tests(bool on);
} // namespace psx::gte
#endif

#endif
