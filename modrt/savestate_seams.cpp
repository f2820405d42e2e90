// Hands save states the mod snapshot calls they make through their seam table, as the
// program (or a test program linking this layer) starts.
#include "savestate/seams/mods.h"

namespace {
const bool filled = [] {
    psx::SavestateModsSeams& s = psx::savestate_mods_seams;
    s.psx_mod_snapshot_ready = psx_mod_snapshot_ready;
    s.psx_mod_snapshot_layout_cookie = psx_mod_snapshot_layout_cookie;
    s.psx_mod_snapshot_layout_cookie_matches = psx_mod_snapshot_layout_cookie_matches;
    s.psx_mod_snapshot_capture = psx_mod_snapshot_capture;
    s.psx_mod_snapshot_validate = psx_mod_snapshot_validate;
    s.psx_mod_snapshot_read = psx_mod_snapshot_read;
    s.psx_mod_snapshot_notify_loaded = psx_mod_snapshot_notify_loaded;
    return true;
}();
} // namespace
