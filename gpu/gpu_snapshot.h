/* The GPU's save-state section: the 296-byte register block ("GPR1" at 288) and the
 * interrupt controller's source tail after it. VRAM is not part of it (the container
 * stores it itself). Also the render-pass checkpoint that lets one guest frame be drawn
 * several times from the same GPU state, and the pass state hash. */
#ifndef VDZ_GPU_GPU_SNAPSHOT_H
#define VDZ_GPU_GPU_SNAPSHOT_H

#include <stdint.h>

#include "gpu/pst_writer.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define GPU_SNAPSHOT_REGISTER_BYTES 296u
#define GPU_SNAPSHOT_MAGIC 0x31525047u /* "GPR1" */

PSX_EXPORT uint32_t gpu_snapshot_bytes(void);
/* The buffer holds gpu_snapshot_bytes() bytes. */
PSX_EXPORT void gpu_snapshot_write(uint8_t* buffer);
/* 1 when the section may be loaded; nothing changes. */
PSX_EXPORT int gpu_snapshot_validate(const uint8_t* data, uint32_t size);
/* Validates, then loads; 0 leaves the GPU untouched. */
PSX_EXPORT int gpu_snapshot_read(const uint8_t* data, uint32_t size);

/* The register block alone: 0 when the writer runs out of room, or the reader out of
 * bytes or onto a wrong magic (the fields before it are already stored then). */
PSX_EXPORT int gpu_snap_emit(PstWriter* w);
PSX_EXPORT int gpu_snap_parse(PstReader* r);
/* Everything after the register block: checks it (apply 0) or loads it (apply 1). */
PSX_EXPORT int gpu_source_tail_read(const uint8_t* data, uint32_t size, int apply);

/* Zeroes the presentation-only helpers (bytes 276-287) of a written section, for digests. */
PSX_EXPORT void gpu_snapshot_mask_present_helpers(uint8_t* buffer, uint32_t size);

/* The same section for co-simulation tools. */
PSX_EXPORT uint32_t gpu_cosim_snapshot_bytes(void);
PSX_EXPORT void gpu_cosim_snapshot_write(uint8_t* buffer);

/* Render passes: a checkpoint is restored at most once. */
PSX_EXPORT int gpu_pass_checkpoint_save(void);
PSX_EXPORT void gpu_pass_checkpoint_restore(void);
PSX_EXPORT uint64_t gpu_pass_state_hash(void);

PSX_END_DECLS

#endif
