/* System calls, traps and the crash report of guest execution. */
#ifndef VDZ_MACHINE_KERNEL_SYSCALLS_H
#define VDZ_MACHINE_KERNEL_SYSCALLS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_EXCEPTION_SENTINEL 0x80000048u

/* Bail request: native code must unwind to its caller. */
PSX_EXPORT extern uint32_t g_psx_call_bail;

PSX_EXPORT int psx_is_dispatchable(uint32_t pc);
PSX_EXPORT void psx_load_value_commit(CPUState* ctx);
/* Resumes the current guest thread from its TCB after a refused or in-handler ChangeThread. */
PSX_EXPORT int psx_changethread_fallback(CPUState* ctx, uint32_t sr_at_entry);
/* Writes the one-line reason to "psx_crash.txt" and enters the fatal halt. */
PSX_EXPORT PSX_NORETURN void trap_crash(const char* text);

/* Replaces "psx_crash.txt" with text and a newline; returns 0 on failure. */
PSX_EXPORT int psx_crash_file_write(const char* text);
/* printf-style trap_crash. */
PSX_EXPORT PSX_NORETURN void psx_crash_fatalf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

PSX_END_DECLS

#endif
