/* Precise geometry shadow of guest words. */
#ifndef VDZ_MACHINE_GTE_PGXP_H
#define VDZ_MACHINE_GTE_PGXP_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Forgets the precise value shadowing the word at a physical address. */
PSX_EXPORT void pgxp_invalidate_word(uint32_t phys);

/* Makes every shadow stale at once. */
PSX_EXPORT void pgxp_invalidate_all(void);
/* Nested pause of all tracking (speculation, replays). */
PSX_EXPORT void pgxp_suppress_begin(void);
PSX_EXPORT void pgxp_suppress_end(void);

/* A CPU write to a GTE data register (12..15 move the SXY FIFO). */
PSX_EXPORT void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
/* A projected vertex: precise 16.16 x, y, its depth and the SXY2 word it became. */
PSX_EXPORT void pgxp_gte_push_sxy(int32_t x, int32_t y, uint16_t z, uint32_t sxy);
/* End of a GTE command (funct). */
PSX_EXPORT void pgxp_gte_op_end(uint32_t funct);

/* Inputs and results of one MVMVA. */
typedef struct PGXPMvmvaRecord {
    uint32_t mx, v, cv, shift;
    int32_t matrix[9];
    int32_t vector[3];
    int64_t translation[3]; /* already multiplied by 0x1000 */
    int32_t mac[3];
    int32_t ir[3];
    uint32_t flag;
} PGXPMvmvaRecord;
PSX_EXPORT void pgxp_gte_mvmva(const PGXPMvmvaRecord* rec);

PSX_END_DECLS

#endif
