// The reprojection method's arithmetic on plain records: no GL.
#pragma once

#include "render_gl/fg_records.h"

namespace psx::gl {

// How the record's source depths relate to its recorded depths: the median ratio of the
// vertices that have both (at least 1 each), once there are more than 15; else 1.
float rp_pz_scale(const FgFrameRecord& rec);

} // namespace psx::gl
