#include "savestate/input_route_session.h"

extern "C" {
int input_route_session_boundary(void) { return -1; }
int32_t input_route_session_release_override(void) { return -1; }
int input_route_session_armed(void) { return 0; }
int replay_session_owns_p1(void) { return 0; }
int input_route_session_preserves_ports_on_refresh(void) { return 0; }
int input_route_session_recording(void) { return 0; }
int input_route_session_owns_ports(void) { return 0; }
int input_route_session_release_dualshock(int32_t) { return 0; }
int input_route_session_release_port2(uint16_t*) { return 0; }
int replay_session_state(void) { return 0; }
// No replay identity exists until a replay records or plays, which this build cannot do.
void replay_identity_follow_disc(const char*, const char*) {}
}
