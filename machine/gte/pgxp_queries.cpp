#include "machine/gte/pgxp_queries.h"

namespace {
struct PgxpSwitches {
    bool enabled = false;
    bool projection_tracking = false;
};
PgxpSwitches s_pgxp;
} // namespace

namespace psx::pgxp {
bool enabled() { return s_pgxp.enabled; }
} // namespace psx::pgxp

extern "C" {

void pgxp_set_enabled(int on) { s_pgxp.enabled = on != 0; }
void pgxp_set_projection_tracking(int on) { s_pgxp.projection_tracking = on != 0; }
int pgxp_projection_tracking(void) { return s_pgxp.projection_tracking ? 1 : 0; }

// Without projection records a scope has nothing to capture, but opening it is harmless.
int pgxp_projective_scope_begin(PgxpProjectiveScope* scope) {
    if (scope) scope->generation = 0;
    return 1;
}
void pgxp_projective_scope_end(PgxpProjectiveScope*) {}

int pgxp_get_precise_vertex(uint32_t, uint32_t, int32_t, int32_t, int32_t*, int32_t*, uint16_t*) { return 0; }
int pgxp_probe_precise_vertex(uint32_t, uint32_t, int32_t, int32_t) { return 0; }
float pgxp_get_unclamped_depth(uint32_t, uint32_t) { return 0.0f; }
int pgxp_load_projection(uint32_t, uint32_t, float*) { return 0; }

void pgxp_note_triangle(int) {}
void pgxp_note_triangle_detail(const PgxpTriangleDetail*) {}
void pgxp_note_rect_bypass(int) {}

} // extern "C"
