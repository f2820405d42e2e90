/* The replay session (.zuridi files) as the host frame drives it. This build records and
 * plays no replays: the session stays idle, every start fails with a message, and the
 * boundary never supplies a pad. */
#ifndef VDZ_SAVESTATE_REPLAY_SESSION_H
#define VDZ_SAVESTATE_REPLAY_SESSION_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* replay_session_state (input_route_session.h): 0 idle, 1 and 2 recording, 3 and 4 playing. */

/* Result of the last playback: 1 in sync, 2 diverged, other values neither. */
PSX_EXPORT int replay_session_last_result(void);
/* The recording indicator's blink phase at the host's millisecond tick. */
PSX_EXPORT int replay_session_rec_visible(uint32_t now_ms);
PSX_EXPORT void replay_session_set_verdict_path(const char* path);
/* The starts return nonzero when the session started. */
PSX_EXPORT int replay_session_play_file(const char* path);
PSX_EXPORT int replay_session_record_to(const char* path);
PSX_EXPORT int replay_session_record_power_on(const char* path);
PSX_EXPORT void replay_session_toggle_record(void);
/* A free name for a recording from power-on in the folder; nonzero when one fits in out. */
PSX_EXPORT int replay_session_boot_path(const char* folder, const char* title, time_t now, char* out, size_t size);
/* One frame: the host's pad word (negative: nothing resolved) and sticks (four bytes, the
 * first in the low byte) in; nonzero when the replay supplies the frame's pad instead. */
PSX_EXPORT int replay_session_boundary(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks);


/* The replay slots 0..11 the save-state menu lists. This build keeps no replays: no slot
 * exists and every operation answers 0. name and path receive at most size bytes; thumb,
 * when not null, receives a 128 x 96 ARGB thumbnail when the replay has one. */
PSX_EXPORT int replay_session_slot_exists(int slot);
PSX_EXPORT int replay_session_slot_info(int slot, char* name, size_t size, uint32_t* thumb);
PSX_EXPORT int replay_session_slot_path(int slot, char* path, size_t size);
PSX_EXPORT int replay_session_delete_slot(int slot);
/* Refused while a replay runs, for empty names, names over 96 bytes or with control bytes. */
PSX_EXPORT int replay_session_rename_slot(int slot, const char* name);
/* Copies the replay into the replays export folder; path receives the file's path. */
PSX_EXPORT int replay_session_export_slot(int slot, char* path, size_t size);
/* 1 when playback started. */
PSX_EXPORT int replay_session_play_slot(int slot);

PSX_END_DECLS

#endif
