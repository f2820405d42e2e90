// A generated frame's display area put on the window, with bezel and post effects.
#pragma once

#include <GL/glcorearb.h>

#include "render_gl/framegen/fg_records.h"

namespace psx::gl {

// wide_fbo/wide_tex: the generated wide surface for a wide record, else 0. reprojected: the
// reprojection already drew the wide surface whole.
void fg_compose(const FgFrameRecord& rec, GLuint wide_fbo, GLuint wide_tex, bool linear, bool fit43, bool reprojected);

} // namespace psx::gl
