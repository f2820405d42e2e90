// The precision layer's small entries: the tracking switch, SWC2's precise store, and the
// GTE rings this build does not keep.
#include "machine/gte/gte_precision.h"

#include "machine/gte/gte.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"

namespace {
int empty_dump(char* out, uint32_t size) {
    if (out && size) out[0] = '\0';
    return 0;
}
} // namespace

extern "C" {

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }

void gte_precision_store_word(uint32_t addr, uint32_t reg) {
    if (reg >= 12 && reg <= 15 && !VAVAdadiz::GTE::gte_replay_side_effects_active()) pgxp_store_gte_reg(addr, reg);
}

void gte_precision_invalidate_word(uint32_t) {}

uint64_t gte_rtp_ring_total(void) { return 0; }
uint64_t gte_latch_total(void) { return 0; }
uint64_t gte_intpl_ring_total(void) { return 0; }
uint64_t gte_get_exec_count(void) { return 0; }
int gte_rtp_ring_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_latch_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_intpl_ring_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }
int gte_fstat_dump_json(char* out, uint32_t size) { return empty_dump(out, size); }

} // extern "C"
