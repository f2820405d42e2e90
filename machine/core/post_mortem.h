/* What the fatal halt asks of the debug server, which implements these: whether it is
 * listening, on which port, and one poll of its pending requests. */
#ifndef VDZ_MACHINE_CORE_POST_MORTEM_H
#define VDZ_MACHINE_CORE_POST_MORTEM_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while the TCP debug server is listening (post-mortem queries). */
PSX_EXPORT int debug_server_is_running(void);
PSX_EXPORT int debug_server_port(void);
/* Services a pending debug request on the emulator thread. */
PSX_EXPORT void debug_server_poll(int token);

PSX_END_DECLS

#endif
