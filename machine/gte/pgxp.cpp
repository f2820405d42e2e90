#include "machine/gte/pgxp.h"

// No shadow is kept until precise geometry is built.
extern "C" {
void pgxp_invalidate_word(uint32_t) {}
void pgxp_invalidate_all(void) {}
void pgxp_suppress_begin(void) {}
void pgxp_suppress_end(void) {}
void pgxp_gte_reg_written(uint32_t, uint32_t) {}
void pgxp_gte_push_sxy(int32_t, int32_t, uint16_t, uint32_t) {}
void pgxp_gte_op_end(uint32_t) {}
void pgxp_gte_mvmva(const PGXPMvmvaRecord*) {}
}
