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
/* Whether an input route owns the pad ports. */
PSX_EXPORT int input_route_session_owns_ports(void);
/* Nonzero when the route delivered this frame's DualShock sample to the pad itself. */
PSX_EXPORT int input_route_session_release_dualshock(int32_t word);
/* Nonzero, with the word, when the route drives port 2 this frame. */
PSX_EXPORT int input_route_session_release_port2(uint16_t* out);
/* Whether a route is being recorded. */
PSX_EXPORT int input_route_session_recording(void);
/* 0 idle, 1 and 2 recording, 3 and 4 playing. */
PSX_EXPORT int replay_session_state(void);
/* The route session's product identity (serial, disc image, BIOS image), each kept up to
 * 127 bytes; the replay's is in replay_identity.h. */
PSX_EXPORT void input_route_session_set_product(const char* serial, const char* disc_path, const char* bios_path);
/* Another disc mounted: the serial and image the route session checks. Under the identity
 * lock (replay_identity.h). */
PSX_EXPORT void input_route_session_set_disc(const char* serial, const char* disc_path);
/* The discs a route may name: up to 8 non-empty paths shorter than 4096 bytes; 0 empties. */
PSX_EXPORT int input_route_session_set_disc_roster(const char* const* paths, int count);
/* Loads and arms a route file; a refusal is printed with its reason. */
PSX_EXPORT int input_route_session_admit(const char* path);
/* Recording needs the diagnostic product: always refused here. */
PSX_EXPORT int input_route_session_record_begin(const char* name);
PSX_EXPORT void replay_session_shutdown(void);
PSX_EXPORT void replay_overlay_unpin_if_idle(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>
namespace psx::savestate {
struct ProductIdentity {
    std::string serial, disc_path, bios_path;
};
const ProductIdentity& input_route_product_identity();
const std::vector<std::string>& input_route_disc_roster();
} // namespace psx::savestate
#endif

#endif
