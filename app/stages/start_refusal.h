/* Start refusals: the record of why a start was refused, the warnings a refusal may
 * reuse, the launcher's verdict notes and the JSON texts the run report embeds. */
#ifndef VDZ_APP_START_REFUSAL_H
#define VDZ_APP_START_REFUSAL_H

#include <stddef.h>

#include "codegen/host/host_seams.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Records the first refusal of the run; a null or empty kind, or a second refusal, is
 * ignored. Title and message are kept with their folders stripped. */
PSX_EXPORT void psx_start_refusal_set(const char* kind, const char* title, const char* message);
/* The recorded kind, or null when none. */
PSX_EXPORT const char* psx_start_refusal_kind(void);
/* Empties the record and both launcher notes. */
PSX_EXPORT void psx_start_refusal_reset(void);
/* The "bios" or "disc" note, "" for any other word. */
PSX_EXPORT const char* psx_start_launcher_note(const char* which);
/* {"kind": .., "title": .., "message": ..} or "null"; returns the length written. */
PSX_EXPORT size_t psx_start_refusal_json(char* buf, size_t size);
/* {"bios": .., "disc": ..} or "null"; returns the length written. */
PSX_EXPORT size_t psx_start_launcher_status_json(char* buf, size_t size);
/* Copies text keeping only the file name of the first path on each line. */
PSX_EXPORT void psx_start_refusal_without_folders(char* out, size_t size, const char* text);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>

// Appends text at *pos when it and a NUL fit.
bool put_text(char* buf, size_t size, size_t* pos, const char* text);
// Appends text as a quoted JSON string when it and a NUL fit.
bool put_json_string(char* buf, size_t size, size_t* pos, const char* text);

// Warnings start-up has shown the player, shared by every step that may refuse later.
struct StartWarnings {
    int count = 0;
    std::string last_title;
    std::string last_text;
};
StartWarnings& start_warnings();
// Explains a problem on standard error and, unless the run has no visible window, in a
// warning box; counts it as a start warning either way.
void show_start_warning(const char* title, const char* text);

// Refuses the start. warnings_before is the warning count read before the failing step:
// when a warning was shown since, the record reuses it and no second box appears.
// The caller ends the process with status 1.
void refuse_start(const char* kind, const char* title, const char* message, int warnings_before);

// The recorded title and message ("" when none).
const char* start_refusal_title();
const char* start_refusal_message();
#endif

#endif
