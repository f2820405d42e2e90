/* Why the process is ending, recorded before a planned exit for the crash report. */
#ifndef VDZ_DEBUG_CRASH_TRACE_H
#define VDZ_DEBUG_CRASH_TRACE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Copies the text (at most 63 characters); null clears it. */
PSX_EXPORT void psx_crash_trace_set_exit_origin(const char* origin);
/* The recorded origin, "" when none. */
PSX_EXPORT const char* psx_crash_trace_exit_origin(void);

PSX_END_DECLS

#endif
