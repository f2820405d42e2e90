/*
 * Defines the starvation ring and watchdog entry points with empty bodies, so callers keep their
 * calls while the total stays 0 and no record is ever returned.
 */
#include "debug/timing/starvation_ring.h"

extern "C" {

void starvation_ring_record(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) {}
void starvation_watchdog_heartbeat(void) {}
void starvation_watchdog_check(void) {}
void starvation_ring_pc_sample(void) {}
void starvation_ring_reset(void) {}
void starvation_ring_dump(const char*) {}
uint64_t starvation_ring_total(void) { return 0; }
int starvation_ring_get(uint64_t, void*) { return 0; }

} // extern "C"
