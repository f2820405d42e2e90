/* Input routes and replays as the host frame meets them. No route or replay runs until
 * start-up arms one. */
#ifndef VDZ_SAVESTATE_INPUT_ROUTE_SESSION_H
#define VDZ_SAVESTATE_INPUT_ROUTE_SESSION_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"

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

/* Carries out a console event (2 tray open, 3 tray close, 4 disc select of the roster disc
 * at path); nonzero on success, else the reason in the buffer. */
typedef int (*InputRouteEventExecutor)(uint8_t kind, uint8_t disc, const char* path, char* reason,
                                       size_t reason_size);
PSX_EXPORT void input_route_session_set_event_executor(InputRouteEventExecutor executor);

/* Recording belongs to the diagnostic product: these keep the recorder's answers. */
PSX_EXPORT void input_route_session_record_input(void);
PSX_EXPORT int input_route_session_request_marker(void);
PSX_EXPORT int input_route_session_record_status(char* buffer, size_t size);

/* The port count an admitted PSXRTI3 route declares; 0 for other routes and without one. */
PSX_EXPORT int input_route_session_port_count(void);
/* PSXRTI3 files read into one step table with the session's checkpoint table, for the debug
 * server's preload; refused until a PSXRTI3 route went through admission. */
PSX_EXPORT const char* input_route_session_read_v3_two_digital(FILE* file, InputRouteTwoPadStep* steps,
                                                               uint32_t* out_steps, uint32_t* out_frames);
PSX_EXPORT const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* out_steps,
                                                           uint32_t* out_frames);
PSX_EXPORT const char* input_route_session_read_v3_dualshock(FILE* file, InputRouteDualShockStep* steps,
                                                             uint32_t* out_steps, uint32_t* out_frames);

/* This product's identity fields of a route record; 0 with the reason when incomplete. */
PSX_EXPORT int input_route_session_identity(InputRouteMeta* record, int bios_calls_native, int boot_shell_skipped,
                                            char* message, size_t size);
/* The disc digest of any image path, each file read whole; nonzero on success. */
PSX_EXPORT int input_route_session_asset_digest(const char* path, uint8_t* out_kind, uint8_t out_digest[32]);
/* Computes the product's digest through the disc digest cache unless one is known. */
PSX_EXPORT int input_route_session_prefetch_disc_digest(void);

/* The boundary being passed (from 0) and the index of the event running or next; 0 when no
 * console event is pending. */
PSX_EXPORT int input_route_session_event_position(uint32_t* out_boundary, uint32_t* out_event);
/* One "disc-events.jsonl" line under PSX_INPUT_ROUTE_FULL_AUDIT=1; 1 when written or when
 * receipts are off. */
PSX_EXPORT int input_route_session_event_receipt(uint8_t kind, uint8_t disc, int result, uint64_t runtime_frame,
                                                 uint64_t cycle, int tray_open_before, int tray_open_after,
                                                 int media_ready_after, uint32_t sectors, uint32_t tracks,
                                                 const char* bin_path, int source_available, const char* reason);

/* The session's position, as save states keep it. */
typedef struct InputRouteSessionCheckpoint {
    uint32_t extension_armed;
    uint32_t pads_owned;
    uint32_t route_loaded;
    uint32_t boundaries_passed;
    uint32_t next_marker;
    uint32_t events_done;
    uint32_t all_markers_matched;
    uint32_t exit_after_markers;
} InputRouteSessionCheckpoint;
PSX_EXPORT int input_route_session_checkpoint_get(InputRouteSessionCheckpoint* out);
PSX_EXPORT int input_route_session_checkpoint_validate(const InputRouteSessionCheckpoint* record);
PSX_EXPORT int input_route_session_checkpoint_restore(const InputRouteSessionCheckpoint* record,
                                                      const char* receipts, size_t length);
PSX_EXPORT int input_route_session_checkpoint_flush(void);

/* A new file for writing, created exclusively (mode 0666); null when it exists or cannot be
 * made. */
PSX_EXPORT FILE* psx_file_create_new(const char* path);

/* The console event executor start-up installs: the drive carries the event out, the save
 * states and the replay identity follow a new disc, and the receipt goes to the session. */
PSX_EXPORT int input_route_apply_event(uint8_t kind, uint8_t disc, const char* path, char* reason,
                                       size_t reason_size);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>
namespace psx::savestate {
/* The route disc roster, disc n at index n - 1. */
const std::vector<std::string>& input_route_disc_roster();
/* The roster discs' expected boot serials (the list may be shorter than the roster); a
 * route's disc select identifies the disc against them. */
void input_route_set_roster_serials(const std::vector<std::string>& serials);
} // namespace psx::savestate
#endif

#endif
