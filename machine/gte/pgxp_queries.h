/* What the GPU asks of precise-geometry tracking (PGXP): precise vertices, depths and
 * projections of vertex words, the switches, the projective scope and the triangle notes. */
#ifndef VDZ_MACHINE_GTE_PGXP_QUERIES_H
#define VDZ_MACHINE_GTE_PGXP_QUERIES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void pgxp_set_enabled(int on);
PSX_EXPORT void pgxp_set_projection_tracking(int on);
PSX_EXPORT int pgxp_projection_tracking(void);

/* The scope record of a projective render pass: what it turned on, to turn it back. */
typedef struct PgxpProjectiveScope {
    int32_t previous_enabled;
    int32_t previous_cpu_mode;
    int32_t open;
} PgxpProjectiveScope;
PSX_EXPORT int pgxp_projective_scope_begin(PgxpProjectiveScope* scope);
PSX_EXPORT void pgxp_projective_scope_end(PgxpProjectiveScope* scope);

/* 0: the integer position (x, y) * 65536; 1: from the geometry-correction table; 2: from
 * the word's shadow. addr 0xFFFFFFFF: no address. Outputs are 16.16. */
PSX_EXPORT int pgxp_get_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y, int32_t* precise_x,
                                       int32_t* precise_y, uint16_t* depth);
/* The same answer without counting or output. */
PSX_EXPORT int pgxp_probe_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y);
PSX_EXPORT float pgxp_get_unclamped_depth(uint32_t addr, uint32_t word);
/* The homogeneous projection {px, py, pz, ph} of the word; needs projection tracking. */
PSX_EXPORT int pgxp_load_projection(uint32_t addr, uint32_t word, float out[4]);

/* One vertex of a triangle detail record. */
typedef struct PgxpTriangleVertex {
    uint32_t word;
    int32_t precise_x, precise_y; /* 16.16, after the transforms */
    int16_t x, y;
    uint16_t depth;
    uint8_t word_index;
    uint8_t found;
} PgxpTriangleVertex;
typedef struct PgxpTriangleDetail {
    uint32_t frame;
    uint32_t packet;
    uint32_t command;
    PgxpTriangleVertex v[3];
} PgxpTriangleDetail;

PSX_EXPORT void pgxp_note_triangle(int precise_vertices);
PSX_EXPORT void pgxp_note_triangle_detail(const PgxpTriangleDetail* detail);
PSX_EXPORT void pgxp_note_rect_bypass(int as_triangles);
PSX_EXPORT void pgxp_note_nclip(int disagreed, int corrected);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::pgxp {
/* Whether tracking is switched on. */
bool enabled();
} // namespace psx::pgxp
#endif

#endif
