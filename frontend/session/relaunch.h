/* Replacing the running process by a fresh instance of the program. */
#ifndef VDZ_FRONTEND_RELAUNCH_H
#define VDZ_FRONTEND_RELAUNCH_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Runs the program's own executable again with the unchanged, null-terminated argument
 * vector (argc is not read) in place of this process: same process id, no armed interval
 * timer, an empty signal mask, all output flushed first. Returns only when that failed,
 * with errno telling why; does nothing for a null vector or first argument. */
PSX_EXPORT void psx_relaunch_self(int argc, char** argv);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace psx::frontend {
// The arguments this process was started with, as the kernel keeps them; empty when they
// cannot be read.
std::vector<std::string> process_arguments();
} // namespace psx::frontend
#endif

#endif
