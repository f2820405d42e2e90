/*
 * Defines the four PGXP override switches, all parsed by one function that keeps an unset variable
 * (-1) apart from an explicit off (0).
 */
#include "machine/gte/gte_switches.h"

namespace psx::switches {
namespace {
int override_flag(const char* t) { return t ? (env::set_nonempty_not_zero(t) ? 1 : 0) : -1; }
} // namespace

const env::Switch<int> kGeometryCorrection{"PSX_GEOMETRY_CORRECTION", override_flag};
const env::Switch<int> kPerspectiveTexturing{"PSX_PERSPECTIVE_TEXTURING", override_flag};
const env::Switch<int> kPgxpCpuMode{"PSX_PGXP_CPU_MODE", override_flag};
const env::Switch<int> kPgxpCulling{"PSX_PGXP_CULLING", override_flag};

} // namespace psx::switches
