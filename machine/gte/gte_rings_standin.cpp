// Stand-in for the GTE's diagnostic rings (projections, latches, interpolations, flag
// statistics): nothing is kept, totals are 0 and dumps are empty. The rings replace this
// file as a whole.
#include "machine/gte/gte_precision.h"

namespace {
int empty_dump(char* out, uint32_t size) {
    if (out && size) out[0] = '\0';
    return 0;
}
} // namespace

extern "C" {

uint64_t gte_rtp_ring_total(void) { return 0; }
uint64_t gte_latch_total(void) { return 0; }
uint64_t gte_intpl_ring_total(void) { return 0; }
uint64_t gte_get_exec_count(void) { return 0; }
int gte_rtp_ring_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_latch_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_intpl_ring_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_fstat_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }

} // extern "C"
