/* The PGXP-tracked copies of a shard's functions live in a companion library beside it
 * ("<stem>.pgxp.so"), compiled when precise geometry is first wanted. While PGXP is active, a
 * shard whose companion is not bound runs interpreted (the interpreter tells PGXP what the
 * tracked copies would); its companion is bound from the cache, or built in the background
 * from the sources its generation kept and bound when the build ends. */
#ifndef VDZ_CODEGEN_LOADER_TRACKED_COPIES_H
#define VDZ_CODEGEN_LOADER_TRACKED_COPIES_H

#include <stdint.h>

#include "codegen/abi/compiled_code_abi.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct OverlayTrackedCounts {
    int32_t split;    /* loaded shards whose tracked copies are in a companion */
    int32_t bound;    /* of those, companions bound */
    int32_t building; /* companions being built (or waiting for the builder) */
    int32_t refused;  /* shards left to the interpreter while PGXP is on: no builder, a failed build
                         or a companion that does not match */
    uint64_t builds;  /* companion builds started */
} OverlayTrackedCounts;

PSX_EXPORT void overlay_loader_tracked_counts(OverlayTrackedCounts* out);
/* Stops a running companion build and joins its thread (the background stop calls it). */
PSX_EXPORT void overlay_tracked_build_shutdown(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>

namespace psx {
/* The companion build: these words, "{shard}" replaced by the shard library's path, run as an
 * argument vector in working_dir (empty: the runtime's own). No words: no builds, and a
 * shard without its companion stays interpreted while PGXP is on. */
void overlay_tracked_build_configure(const std::vector<std::string>& words, const std::string& working_dir);
/* Waits until no companion build runs (tests and benchmarks; the player's session never waits). */
void overlay_tracked_build_wait();
} // namespace psx

namespace overlay_internal {
/* Set once a loaded shard keeps its tracked copies in a companion. */
extern int32_t tracked_split_any;
/* At a library's load, once its handle is the owner's: whether it keeps its tracked copies in
 * a companion. */
void tracked_note_library(int owner, const char* path);
/* Whether the shard's code may run natively now: PGXP off, a shard with its tracked copies inside, or its
 * companion bound (binding it, or starting its build, on the way). */
bool tracked_ready_slow(int owner);
inline bool tracked_ready(int owner) { return !tracked_split_any || !g_pgxp_active || tracked_ready_slow(owner); }
/* Before the loader closes every library (and forgets the candidates): companions first. */
void tracked_reset();
} // namespace overlay_internal
#endif

#endif
