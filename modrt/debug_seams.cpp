// Hands the debug commands the mod runtime calls they make through their seam table, as the
// program (or a test program linking this layer) starts.
#include "debug/seams/mods.h"

namespace {
const bool filled = [] {
    psx::DebugModsSeams& s = psx::debug_mods_seams;
    s.func_override_count = func_override_count;
    s.func_override_get_ex = func_override_get_ex;
    s.game_options_debug_json = game_options_debug_json;
    s.psx_mod_counters_snapshot = psx_mod_counters_snapshot;
    s.psx_mod_run_command = psx_mod_run_command;
    s.psx_resident_status_json = psx_resident_status_json;
    s.psx_resident_events_json = psx_resident_events_json;
    return true;
}();
} // namespace
