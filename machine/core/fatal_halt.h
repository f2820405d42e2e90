/* The fatal halt, the one way guest execution stops for good, and the crash report
 * ("psx_crash.txt") written on the way there. */
#ifndef VDZ_MACHINE_CORE_FATAL_HALT_H
#define VDZ_MACHINE_CORE_FATAL_HALT_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Records the reason once and stops; never returns. */
PSX_NORETURN PSX_EXPORT void psx_fatal_halt(const char* reason);
PSX_EXPORT void psx_crash_trace_dump(const char* reason, const void* extra);

/* Replaces "psx_crash.txt" with text and a newline; returns 0 on failure. */
PSX_EXPORT int psx_crash_file_write(const char* text);
/* Writes the one-line reason to "psx_crash.txt" and enters the fatal halt. */
PSX_NORETURN PSX_EXPORT void trap_crash(const char* text);
/* printf-style trap_crash. */
PSX_NORETURN PSX_EXPORT void psx_crash_fatalf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: a hook that receives the halt instead of the process exit. It must not
 * return (throw or longjmp); the product never installs one. */
using FatalHaltHook = void (*)(const char* reason);
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook);
/* Reason recorded by the first halt of the process ("" when none). */
const char* fatal_halt_reason();
} // namespace psx
#endif

#endif
