#include "machine/gte/pgxp.h"

// No shadow is kept until precise geometry is built.
extern "C" void pgxp_invalidate_word(uint32_t) {}
