/* What the setup host needs from start-up, which implements it. */
#ifndef VDZ_CODEGEN_HOST_HOST_SEAMS_H
#define VDZ_CODEGEN_HOST_HOST_SEAMS_H

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Keeps the launcher's "bios" or "disc" status text for the start report. */
PSX_EXPORT void psx_start_note_launcher(const char* kind, const char* text);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The setup host's note to start-up, through this table rather than the name so the layer
 * links without start-up; app/codegen_seams.cpp fills it at start-up. Until then nothing is
 * kept for the start report. */
struct CodegenStartSeams {
    PSX_SEAM(psx_start_note_launcher);
};
extern CodegenStartSeams codegen_start_seams;
} // namespace psx
#endif

#endif
