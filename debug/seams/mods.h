/* What the debug tools read of the mod runtime (modrt/ implements them): the native
 * function overrides plugins registered, with their counters. */
#ifndef VDZ_DEBUG_SEAMS_MODS_H
#define VDZ_DEBUG_SEAMS_MODS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT int func_override_count(void);
/* Override `index`: its id into id (id_size bytes), the physical guest address, calls
 * handled, calls refused by a guard word, guard words (0 unguarded, 1..4), and the credit
 * (cycles charged per handled call above 0; 0 and -1 charge nothing). 1 when it exists. */
PSX_EXPORT int func_override_get_ex(int index, char* id, int id_size, uint32_t* address, uint64_t* calls,
                                    uint64_t* guard_misses, int* guard_words, int* credit);

/* The persistent game options' state as one JSON object; the length written. */
PSX_EXPORT int game_options_debug_json(char* buffer, size_t size);

/* The mod counters (names point into the runtime's table), the registered text commands
 * (-1 for an unknown name) and the resident packs' status array and event log (non-zero
 * when the whole text fitted). */
PSX_EXPORT int psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* last, int capacity,
                                         uint64_t* overflow);
PSX_EXPORT int psx_mod_run_command(const char* name, const char* args, char* reply, int reply_size);
PSX_EXPORT int psx_resident_status_json(char* buffer, size_t size);
PSX_EXPORT int psx_resident_events_json(char* buffer, size_t size, int64_t frame_lo, int64_t frame_hi, int count);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answers: no command by that name (-1, the reply emptied); the empty text, which
 * fits. seam_no_json is debug/seams/frontend.h's. */
int seam_no_json(char* buffer, size_t size);
int seam_no_command(const char* name, const char* args, char* reply, int reply_size);
int seam_empty_json_fits(char* buffer, size_t size);
int seam_no_resident_events(char* buffer, size_t size, int64_t frame_lo, int64_t frame_hi, int count);

/* The debug commands' calls into the mod runtime, through this table rather than the names
 * so the debug layer links without it; modrt/debug_seams.cpp fills it at start-up. Until
 * then there is no override, counter, command or resident pack, and the JSON is empty. */
struct DebugModsSeams {
    PSX_SEAM(func_override_count);
    PSX_SEAM(func_override_get_ex);
    decltype(&::game_options_debug_json) game_options_debug_json = seam_no_json;
    PSX_SEAM(psx_mod_counters_snapshot);
    decltype(&::psx_mod_run_command) psx_mod_run_command = seam_no_command;
    decltype(&::psx_resident_status_json) psx_resident_status_json = seam_empty_json_fits;
    decltype(&::psx_resident_events_json) psx_resident_events_json = seam_no_resident_events;
};
extern DebugModsSeams debug_mods_seams;
} // namespace psx
#endif

#endif
