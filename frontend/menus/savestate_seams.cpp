/*
 * Holds one table of function pointers that starts as a copy of the real functions. Callers reach
 * the live copy through savestate_seams() and may replace entries in it; savestate_seams_reset()
 * copies the constant table back.
 */
#include "frontend/menus/savestate_seams.h"

#include "machine/seams/netplay.h"
#include "netplay/netplay_session.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_session.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "savestate/slots/savestate_slots.h"

namespace psx::frontend {

namespace {

// The entries are matched to the struct's fields by position, and neighbours often share a
// signature, so a swapped pair still compiles. The lambda gives the toggle the void type its field
// needs.
const SavestateSeams kReal{
    savestate_title_blocked,    savestate_request_save,     savestate_request_load,
    savestate_slot_exists,      savestate_slot_mtime,       savestate_read_thumb,
    replay_session_state,       replay_session_slot_exists, replay_session_slot_info,
    replay_session_slot_path,   replay_session_delete_slot, replay_session_rename_slot,
    replay_session_export_slot, replay_session_play_slot,   psx_rewind_is_open,
    [] { psx_rewind_toggle(); }, psx_rewind_nav_held,        psx_rewind_present_tick,
    psx_netplay_active,         psx_netplay_is_host,        psx_mod_netplay_savestates_supported,
    psx_netplay_request_save,   psx_netplay_request_load,
};
SavestateSeams s_seams = kReal;

} // namespace

SavestateSeams& savestate_seams() { return s_seams; }
void savestate_seams_reset() { s_seams = kReal; }

} // namespace psx::frontend
