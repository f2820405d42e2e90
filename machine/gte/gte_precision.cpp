#include "machine/gte/gte_precision.h"

#include "machine/gte/pgxp.h"

// Without a correction table the timeline is only PGXP's generation.
extern "C" void gte_precision_timeline_invalidate(void) { pgxp_invalidate_all(); }
