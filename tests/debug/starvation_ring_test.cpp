// The starvation ring of this build records nothing, whatever its callers report.
#include <gtest/gtest.h>

#include "debug/timing/starvation_ring.h"

TEST(StarvationRing, StaysEmptyWhateverHappens) {
    starvation_ring_reset();
    for (int i = 0; i < 100; ++i) {
        starvation_ring_record(1, 0x42, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        starvation_watchdog_heartbeat();
        starvation_watchdog_check();
        starvation_ring_pc_sample();
    }
    EXPECT_EQ(starvation_ring_total(), 0u);
    char record[128] = {};
    EXPECT_EQ(starvation_ring_get(0, record), 0);
}
