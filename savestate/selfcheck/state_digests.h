/* State digests: CRC-32 fingerprints of parts of the live machine, taken from the same
 * device section bytes the machine-state container stores, without writing a container.
 * They tell whether two runs that should agree still do, part by part. Emulator thread
 * only; each returns 0 when its source is empty or a scratch buffer cannot grow. */
#ifndef VDZ_SAVESTATE_STATE_DIGESTS_H
#define VDZ_SAVESTATE_STATE_DIGESTS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct CoreDigestParts {
    uint32_t cpu, clock, timers, ram, dirty, mod, total;
} CoreDigestParts;

/* The serial port's registers, pads, memory cards, pacing and the metadata after them. */
typedef struct SioDigestParts {
    uint32_t regs, pads, cards, pacing, meta;
} SioDigestParts;

/* Zeroed parts and 0 without a CPU context. */
PSX_EXPORT uint32_t netplay_core_digest_parts(const CPUState* cpu, CoreDigestParts* out);
PSX_EXPORT uint32_t netplay_core_digest(const CPUState* cpu);
PSX_EXPORT uint32_t netplay_av_digest(void);
PSX_EXPORT uint32_t netplay_cdrom_digest(void);
PSX_EXPORT uint32_t netplay_spu_regs_digest(void);
PSX_EXPORT uint32_t netplay_mdec_digest(void);
PSX_EXPORT uint32_t netplay_dma_digest(void);
/* The register digest, then SPU RAM unless PSX_RB_SPU_DIG_REGS_ONLY is "1". */
PSX_EXPORT uint32_t netplay_spu_digest(void);
PSX_EXPORT uint32_t netplay_aux_digest(void);
PSX_EXPORT uint32_t netplay_spad_digest(void);
/* Up to the end of the pacing range: the metadata is left out. */
PSX_EXPORT uint32_t netplay_sio_digest(void);
PSX_EXPORT uint32_t netplay_sio_digest_parts(SioDigestParts* out);
PSX_EXPORT uint32_t netplay_baseline_ext_digest(void);
PSX_EXPORT uint32_t netplay_master_digest(const CPUState* cpu);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::savestate {
// Tests: the registers-only choice is made (and its line printed) again at the next SPU digest.
void state_digests_reset_spu_mode();
} // namespace psx::savestate
#endif

#endif
