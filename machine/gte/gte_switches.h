// Environment switches of the GTE's precise geometry (table: gte_switches.cpp).
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// Session overrides of PGXP arming: -1 unset, else 1 unless the value is empty or starts
// with '0'.
extern const env::Switch<int> kGeometryCorrection;   // "PSX_GEOMETRY_CORRECTION"
extern const env::Switch<int> kPerspectiveTexturing; // "PSX_PERSPECTIVE_TEXTURING"
extern const env::Switch<int> kPgxpCpuMode;          // "PSX_PGXP_CPU_MODE"
extern const env::Switch<int> kPgxpCulling;          // "PSX_PGXP_CULLING"

} // namespace psx::switches
