/* The fatal halt, the one way guest execution stops for good, and the crash report
 * ("psx_crash.txt") written on the way there. */
#ifndef VDZ_MACHINE_CORE_FATAL_HALT_H
#define VDZ_MACHINE_CORE_FATAL_HALT_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Reason of the first fatal halt or crash signal; null while the run has not failed. */
PSX_EXPORT extern const char* g_psx_fatal_reason;

/* Writes the last-run report and the freeze dump once, then ends with status 1, or, while
 * the debug server listens, serves it until a command or a signal ends the process. */
PSX_NORETURN PSX_EXPORT void psx_fatal_halt(const char* reason);

/* Replaces "psx_crash.txt" with text and a newline; returns 0 on failure. */
PSX_EXPORT int psx_crash_file_write(const char* text);
/* Writes the one-line reason to "psx_crash.txt" and enters the fatal halt. */
PSX_NORETURN PSX_EXPORT void trap_crash(const char* text);
/* printf-style trap_crash. */
PSX_NORETURN PSX_EXPORT void psx_crash_fatalf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: a hook that receives the halt instead of the reports and the process exit. It
 * must not return (throw or longjmp); the product never installs one. */
using FatalHaltHook = void (*)(const char* reason);
FatalHaltHook fatal_halt_set_hook(FatalHaltHook hook);
/* Reason recorded by the first halt of the process ("" when none). */
const char* fatal_halt_reason();
/* A way back from a halt, registered while one exists: the save states keep the machine as
 * it was before a load until the loaded state has run its first frame. The rescue runs
 * before anything is written or reported; when it takes the halt it resumes the guest and
 * does not return (it leaves by a longjmp), otherwise it returns and the halt goes on. */
using FatalHaltRescue = void (*)(const char* reason);
FatalHaltRescue fatal_halt_set_rescue(FatalHaltRescue rescue);
} // namespace psx
#endif

#endif
