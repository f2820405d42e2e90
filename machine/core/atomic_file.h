/* Writing a file whole: the bytes go to a temporary file beside the target, reach the
 * disk, and only then take the target's name, so a crash mid-write never leaves a torn
 * file under the real name. */
#ifndef VDZ_MACHINE_CORE_ATOMIC_FILE_H
#define VDZ_MACHINE_CORE_ATOMIC_FILE_H

#include <stddef.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when path now holds exactly the given bytes; 0 on any failure, with the target as it
 * was and no temporary file left behind. */
PSX_EXPORT int psx_write_file_atomically(const char* path, const void* data, size_t size);

PSX_END_DECLS

#endif
