/* The crash and run reports: entry points start-up calls, and why the process is ending. */
#ifndef VDZ_DEBUG_CRASH_TRACE_H
#define VDZ_DEBUG_CRASH_TRACE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Crash handlers: SIGSEGV and SIGABRT write the reports and die of the signal; the soft
 * exit; the at-exit report (registered first, so it runs last). */
PSX_EXPORT void psx_crash_trace_install_handlers(void);
/* A soft-exit signal (SIGINT, SIGTERM, SIGUSR1) only records itself: the host frame ends
 * the run at its next VBlank. The recorded signal, 0 when none. */
PSX_EXPORT int psx_soft_exit_signal(void);
/* Until start-up calls this, from the handlers' install on, a soft-exit signal ends the
 * process at once the default way: reading the player's files and the mods has nothing to
 * save, and no frame would come to see the recorded signal. */
PSX_EXPORT void psx_soft_exit_startup_done(void);
/* "signal_sigint", "signal_sigterm" or "signal_soft". */
PSX_EXPORT const char* psx_soft_exit_origin(int signal);
/* Names how the process ended for the reports; null leaves the current origin. */
PSX_EXPORT void psx_crash_trace_set_exit_origin(const char* origin);
/* The origin named so far, "unknown" when none. */
PSX_EXPORT const char* psx_crash_trace_exit_origin(void);
/* The settings file's format number, the current format and whether lines were ignored. */
PSX_EXPORT void psx_crash_trace_note_settings(int file_format, int current_format, int ignored);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::debug {
// The settings note the report shows.
void crash_trace_settings_note(int* file_format, int* current_format, int* ignored);
void crash_trace_reset_origin(); // tests: back to "unknown"
} // namespace psx::debug
#endif

#endif
