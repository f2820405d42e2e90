// Hands save states the roster disc mounts they make through their seam table, as the
// program (or a test program linking this layer) starts.
#include "savestate/seams/frontend.h"

namespace {
const bool filled = [] {
    psx::SavestateFrontendSeams& s = psx::savestate_frontend_seams;
    s.psx_frontend_savestate_mount_disc = psx_frontend_savestate_mount_disc;
    s.psx_frontend_savestate_mount_result = psx_frontend_savestate_mount_result;
    return true;
}();
} // namespace
