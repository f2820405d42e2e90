/* What the fatal halt asks of the debug tools, which implement these: whether the server
 * is listening, on which port, one poll of its pending requests, the soft exit, the exit
 * origin, and the two reports a failing run leaves (the last-run report and the freeze
 * dump). */
#ifndef VDZ_MACHINE_CORE_POST_MORTEM_H
#define VDZ_MACHINE_CORE_POST_MORTEM_H

#include "machine/exported.h"
#include "machine/core/seam_entry.h"

PSX_BEGIN_DECLS

/* Nonzero while the TCP debug server is listening (post-mortem queries). */
PSX_EXPORT int debug_server_is_running(void);
PSX_EXPORT int debug_server_port(void);
/* Services a pending debug request on the emulator thread. */
PSX_EXPORT void debug_server_poll(int token);
/* The soft-exit signal recorded so far (SIGINT, SIGTERM, SIGUSR1), 0 when none: a halted
 * run reaches no VBlank, so the halt itself ends on it. */
PSX_EXPORT int psx_soft_exit_signal(void);
/* "signal_sigint", "signal_sigterm" or "signal_soft". */
PSX_EXPORT const char* psx_soft_exit_origin(int signal);
/* Names how the process ends for the reports; null leaves the current origin. */
PSX_EXPORT void psx_crash_trace_set_exit_origin(const char* origin);
/* Writes "psx_last_run_report.json" with the reason; 0 when it could not be written. */
PSX_EXPORT int psx_crash_trace_dump(const char* reason);
/* The fatal freeze dump, written at most once per process. */
PSX_EXPORT void freeze_heartbeat_fatal_dump(const char* reason);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The halt's calls into the debug tools, through this table rather than the names so the
 * core links without them; debug/machine_seams.cpp fills it at start-up. Until then no
 * server listens, no soft exit is recorded and no report is written. */
struct PostMortemSeams {
    PSX_SEAM(debug_server_is_running);
    PSX_SEAM(debug_server_port);
    PSX_SEAM(debug_server_poll);
    PSX_SEAM(psx_soft_exit_signal);
    PSX_SEAM(psx_soft_exit_origin);
    PSX_SEAM(psx_crash_trace_set_exit_origin);
    PSX_SEAM(psx_crash_trace_dump);
    PSX_SEAM(freeze_heartbeat_fatal_dump);
};
extern PostMortemSeams post_mortem_seams;
} // namespace psx
#endif

#endif
