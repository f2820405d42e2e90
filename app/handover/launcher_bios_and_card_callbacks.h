// The launcher's questions about the BIOS field and the memory cards: a verdict on a BIOS
// file with its one-line note, the one-time preparation of a native module from the
// player's own image, and what a card file holds.
#pragma once

#include "launcher/launcher_c_api.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Fills the record (cleared first) and leaves its note in the start report; 0 only for a
 * null record. */
PSX_EXPORT int ae_bios_verify(const char* bios_path, OstrelLauncherCBiosVerify* result);
/* Finds or builds the native module for the image with progress reports; 1 when it is
 * ready (registered, not made active). Two preparations must not overlap. */
PSX_EXPORT int ae_bios_prepare(const char* bios_path, char* error, int error_size,
                               OstrelLauncherBiosProgressFn progress, void* user);
/* The module builder's progress hook during ae_bios_prepare: hands each report to the
 * launcher's function. */
PSX_EXPORT void ae_bios_prepare_progress(void* context, const char* text, float fraction);
/* 1 with the record filled (a missing file is an unformatted card); 0 for a null or
 * empty path or a null record. */
PSX_EXPORT int ae_memcard_inspect(const char* path, OstrelLauncherCMemcard* result);
PSX_END_DECLS

#ifdef __cplusplus
// What the launcher hand-over records before the launcher window opens: the program path
// the callbacks find the executable's folder from (null counts as empty), and whether
// Generate & rebuild is available (this program can be regenerated from the launcher, or
// no BIOS backend is registered).
void launcher_callbacks_set_program_path(const char* argv0);
void launcher_callbacks_set_generate_rebuild(bool available);
#endif
