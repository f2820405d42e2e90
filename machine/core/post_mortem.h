/* What the fatal halt asks of the debug tools, which implement these: whether the server
 * is listening, on which port, one poll of its pending requests, and the soft exit. */
#ifndef VDZ_MACHINE_CORE_POST_MORTEM_H
#define VDZ_MACHINE_CORE_POST_MORTEM_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while the TCP debug server is listening (post-mortem queries). */
PSX_EXPORT int debug_server_is_running(void);
PSX_EXPORT int debug_server_port(void);
/* Services a pending debug request on the emulator thread. */
PSX_EXPORT void debug_server_poll(int token);
/* The soft-exit signal recorded so far (SIGINT, SIGTERM, SIGUSR1), 0 when none: a halted
 * run reaches no VBlank, so the halt itself ends on it. */
PSX_EXPORT int psx_soft_exit_signal(void);

PSX_END_DECLS

#endif
