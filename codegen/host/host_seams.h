/* What the setup host needs from start-up, which implements it. */
#ifndef VDZ_CODEGEN_HOST_HOST_SEAMS_H
#define VDZ_CODEGEN_HOST_HOST_SEAMS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Keeps the launcher's "bios" or "disc" status text for the start report. */
PSX_EXPORT void psx_start_note_launcher(const char* kind, const char* text);

PSX_END_DECLS

#endif
