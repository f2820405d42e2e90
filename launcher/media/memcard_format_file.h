/* New, empty memory-card images for the save panel's "Create new memory card". */
#ifndef VDZ_LAUNCHER_MEMCARD_FORMAT_FILE_H
#define VDZ_LAUNCHER_MEMCARD_FORMAT_FILE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Writes a formatted 131,072-byte card at path, which must not exist: 0 when written, -1
 * otherwise. A file at path, or one that appears meanwhile, is never replaced, and a
 * failed write leaves nothing behind. */
PSX_EXPORT int ostrelui_memcard_format_file(const char* path);

PSX_END_DECLS

#endif
