// Hands save states the front-end calls they make through their seam table, as the program
// (or a test program linking this layer) starts.
#include "savestate/seams/frontend.h"

namespace {
const bool filled = [] {
    psx::SavestateFrontendSeams& s = psx::savestate_frontend_seams;
    s.psx_frontend_on_savestate_notify = psx_frontend_on_savestate_notify;
    s.psx_frontend_on_savestate_refused = psx_frontend_on_savestate_refused;
    s.psx_frontend_on_savestate_loaded = psx_frontend_on_savestate_loaded;
    s.psx_frontend_on_rb_snap_loaded = psx_frontend_on_rb_snap_loaded;
    s.psx_frontend_apply_recorded_pad = psx_frontend_apply_recorded_pad;
    s.host_osd_push = host_osd_push;
    s.host_keymap_label = host_keymap_label;
    return true;
}();
} // namespace
