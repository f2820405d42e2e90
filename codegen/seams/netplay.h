/* What compiled-code hosting needs of the netplay interface beyond the machine's seam
 * (implemented in netplay/). */
#ifndef VDZ_CODEGEN_SEAMS_NETPLAY_H
#define VDZ_CODEGEN_SEAMS_NETPLAY_H

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Nonzero while a rollback re-runs frames: no shard may load then. */
PSX_EXPORT int psx_netplay_is_resimulating(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Compiled-code hosting's question to netplay, through this table rather than the name so
 * the layer links without netplay; netplay/codegen_seams.cpp fills it at start-up. Until
 * then no rollback re-runs frames. */
struct CodegenNetplaySeams {
    PSX_SEAM(psx_netplay_is_resimulating);
};
extern CodegenNetplaySeams codegen_netplay_seams;
} // namespace psx
#endif

#endif
