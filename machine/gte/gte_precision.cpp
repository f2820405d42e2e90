// The precision layer's small entries: the tracking switch and SWC2's precise store.
#include "machine/gte/gte_precision.h"

#include "machine/gte/gte.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"

extern "C" {

void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }

void gte_precision_store_word(uint32_t addr, uint32_t reg) {
    if (reg >= 12 && reg <= 15 && !VAVAdadiz::GTE::gte_replay_side_effects_active()) pgxp_store_gte_reg(addr, reg);
}

void gte_precision_invalidate_word(uint32_t) {}

} // extern "C"
