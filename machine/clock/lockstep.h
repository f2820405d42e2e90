/* Lockstep compare: recording and replaying guest bus traffic against the interpreter. */
#ifndef VDZ_MACHINE_CLOCK_LOCKSTEP_H
#define VDZ_MACHINE_CLOCK_LOCKSTEP_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 0 off, 1 recording, 2 replaying. */
PSX_EXPORT extern int g_ls_mode;
PSX_EXPORT extern int g_ls_suppress_record;
PSX_EXPORT uint32_t ls_read_hook(uint32_t addr, uint32_t width, uint32_t value);
PSX_EXPORT void ls_write_hook(uint32_t addr, uint32_t width, uint32_t value);
PSX_EXPORT void ls_shadow_record_unreplayable(void);
PSX_EXPORT void ls_note_exception_entry(void);
PSX_EXPORT int psx_lockstep_replay_active(void);

PSX_END_DECLS

#endif
