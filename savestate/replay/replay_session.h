/* The replay session (.zuridi files) as the host frame drives it: one replay records or plays
 * at a time, advancing once per VBlank. A recording starts from an anchor save state or from
 * power-on; playback checks the recorded state digests and the end of the run, and reports
 * on the display, on standard output and in the verdict file. */
#ifndef VDZ_SAVESTATE_REPLAY_SESSION_H
#define VDZ_SAVESTATE_REPLAY_SESSION_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* replay_session_state (input_route_session.h): 0 idle, 1 and 2 recording, 3 and 4 playing. */

/* Result of the last playback: 0 incomplete, 1 in sync, 2 diverged, 3 stopped by input,
 * 4 failed. */
PSX_EXPORT int replay_session_last_result(void);
/* The recording indicator's blink phase at the host's millisecond tick. */
PSX_EXPORT int replay_session_rec_visible(uint32_t now_ms);
PSX_EXPORT void replay_session_set_verdict_path(const char* path);
/* The starts return nonzero when the session started. */
PSX_EXPORT int replay_session_play_file(const char* path);
PSX_EXPORT int replay_session_record_to(const char* path);
PSX_EXPORT int replay_session_record_power_on(const char* path);
/* The recording key: stops a recording, else records into the next free slot. */
PSX_EXPORT void replay_session_toggle_record(void);
/* The frame and parts mask (1 core, 2 av, 4 aux, 8 ext) of the first divergence of the
 * current or last playback; 0 when none was seen. Either output may be null. */
PSX_EXPORT int replay_session_first_divergence(uint32_t* frame, uint32_t* parts);
PSX_EXPORT unsigned replay_session_digests_checked(void);
/* The path with a final ".zuridi" made ".partial.zuridi" (appended without one). */
PSX_EXPORT int replay_session_partial_path(const char* path, char* out, size_t size);
/* A free name for a recording from power-on in the folder (its partial copy free too);
 * nonzero when one fits in out. */
PSX_EXPORT int replay_session_boot_path(const char* folder, const char* title, time_t now, char* out, size_t size);
/* One frame: the host's pad word (negative: nothing resolved) and sticks (four bytes, the
 * first in the low byte) in; nonzero when the replay supplies the frame's pad instead. */
PSX_EXPORT int replay_session_boundary(int32_t pad, uint32_t sticks, int32_t* out_pad, uint32_t* out_sticks);

/* The replay slots 0..11 the save-state menu lists, beside the save-state slots. name and
 * path receive at most size bytes; thumb, when not null, receives a 128 x 96 ARGB thumbnail
 * when the replay has one. */
PSX_EXPORT int replay_session_slot_exists(int slot);
PSX_EXPORT int replay_session_slot_info(int slot, char* name, size_t size, uint32_t* thumb);
PSX_EXPORT int replay_session_slot_path(int slot, char* path, size_t size);
/* The lowest slot without a file, or -1 when all twelve hold one. */
PSX_EXPORT int replay_session_next_free_slot(void);
PSX_EXPORT int replay_session_delete_slot(int slot);
/* Refused while a replay runs, for empty names, names over 96 bytes or with control bytes. */
PSX_EXPORT int replay_session_rename_slot(int slot, const char* name);
/* Copies the replay into the replays export folder; path receives the file's path. */
PSX_EXPORT int replay_session_export_slot(int slot, char* path, size_t size);
/* 1 when playback started. */
PSX_EXPORT int replay_session_play_slot(int slot);

PSX_END_DECLS

#endif
