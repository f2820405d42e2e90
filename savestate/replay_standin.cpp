// Stand-in for replays: nothing records or plays, so no replay owns the port, no slot holds
// a replay and a request to record or play is refused with a line on standard error. The
// replay subsystem replaces this file as a whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "savestate/input_route_session.h"
#include "savestate/replay_session.h"
#include "savestate/savestate_services.h"
#include "savestate/savestate_setup.h"

namespace {
void refuse(const char* what) {
    std::fprintf(stderr, "replay: %s: this build has no replay recorder or player\n", what);
}
} // namespace

extern "C" {

// The replay session.
int replay_session_last_result(void) { return 0; }
int replay_session_rec_visible(uint32_t) { return 0; }
void replay_session_set_verdict_path(const char*) {}
int replay_session_play_file(const char*) {
    refuse("Replay not played");
    return 0;
}
int replay_session_record_to(const char*) {
    refuse("Replay not recorded");
    return 0;
}
int replay_session_record_power_on(const char*) {
    refuse("Replay not recorded");
    return 0;
}
void replay_session_toggle_record(void) {}
int replay_session_boundary(int32_t, uint32_t, int32_t*, uint32_t*) { return 0; }
int replay_session_state(void) { return 0; }
int replay_session_owns_p1(void) { return 0; }
void replay_session_shutdown(void) {}

// Replay slots.
int replay_session_slot_exists(int) { return 0; }
int replay_session_slot_info(int, char* name, size_t size, uint32_t*) {
    if (name && size) name[0] = '\0';
    return 0;
}
int replay_session_slot_path(int, char* path, size_t size) {
    if (path && size) path[0] = '\0';
    return 0;
}
int replay_session_delete_slot(int) { return 0; }
int replay_session_rename_slot(int, const char*) { return 0; }
int replay_session_export_slot(int, char* path, size_t size) {
    if (path && size) path[0] = '\0';
    return 0;
}
int replay_session_play_slot(int) {
    refuse("play");
    return 0;
}

} // extern "C"
