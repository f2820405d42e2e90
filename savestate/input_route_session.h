/* Input routes and replays as the host frame meets them. No route or replay runs until
 * start-up arms one. */
#ifndef VDZ_SAVESTATE_INPUT_ROUTE_SESSION_H
#define VDZ_SAVESTATE_INPUT_ROUTE_SESSION_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Negative while the route runs (or none is armed); its exit code (0 or more) once its
 * markers are complete. */
PSX_EXPORT int input_route_session_boundary(void);
/* This frame's forced pad word, or negative when the route does not force the pad. */
PSX_EXPORT int32_t input_route_session_release_override(void);
PSX_EXPORT int input_route_session_armed(void);
/* Nonzero when a replay supplies player 1's pad. */
PSX_EXPORT int replay_session_owns_p1(void);
/* Whether an active route keeps the serial-port devices when the host refreshes them. */
PSX_EXPORT int input_route_session_preserves_ports_on_refresh(void);
/* Whether a route is being recorded. */
PSX_EXPORT int input_route_session_recording(void);
/* 0 idle, 1 and 2 recording, 3 and 4 playing. */
PSX_EXPORT int replay_session_state(void);
/* The replay identity and the route recording follow a disc a save state mounted. */
PSX_EXPORT void replay_identity_follow_disc(const char* serial, const char* image_path);

PSX_END_DECLS

#endif
