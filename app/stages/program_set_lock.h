/* The program-set lock: programs of one disc set share the memory cards in one folder,
 * so only one of them may run from it at a time. */
#ifndef VDZ_APP_PROGRAM_SET_LOCK_H
#define VDZ_APP_PROGRAM_SET_LOCK_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Takes ".program-set.lock" in folder: 1 held (also when this process holds it already),
 * 0 held by another process, -1 when the folder or the file cannot be used. Held until
 * the process ends. */
PSX_EXPORT int psx_program_set_lock_acquire(const char* folder);

PSX_END_DECLS

#endif
