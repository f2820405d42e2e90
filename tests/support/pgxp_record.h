// Everything precise geometry holds after a run, for comparing two runs of one program: every
// GPR, GTE, RAM and scratchpad shadow (key, live, value, flags, x, y, z) and the counters.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/memory/bus.h"

namespace vdz_test {

struct PgxpRecord {
    static constexpr size_t kWords = 7; // per shadow
    std::vector<uint32_t> shadows;
    std::vector<uint64_t> stats;

    // The first shadow that differs from other's (its key), or none.
    bool first_difference(const PgxpRecord& other, size_t* differing, uint32_t* first_key) const {
        *differing = 0;
        bool any = false;
        for (size_t i = 0; i + kWords <= shadows.size() && i + kWords <= other.shadows.size(); i += kWords)
            if (!std::equal(shadows.begin() + i, shadows.begin() + i + kWords, other.shadows.begin() + i)) {
                if (!any) *first_key = shadows[i];
                any = true;
                ++*differing;
            }
        return any;
    }
    // Shadows that are live with a valid half: a run that leaves none compares little.
    size_t valid_halves() const {
        size_t n = 0;
        for (size_t i = 0; i < shadows.size(); i += kWords) n += shadows[i + 1] && (shadows[i + 3] & 3u);
        return n;
    }
};

inline void record_pgxp_shadow(PgxpRecord& rec, int space, uint32_t key) {
    int live = 0;
    uint32_t value = 0, flags = 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    if (!pgxp_debug_shadow(space, key, &live, &value, &flags, &x, &y, &z)) return;
    rec.shadows.insert(rec.shadows.end(), {key, (uint32_t)live, value, flags, (uint32_t)x, (uint32_t)y, z});
}

inline PgxpRecord record_pgxp() {
    PgxpRecord rec;
    for (uint32_t r = 0; r < 34; ++r) record_pgxp_shadow(rec, 1, r);
    for (uint32_t r = 0; r < 32; ++r) record_pgxp_shadow(rec, 2, r);
    for (uint32_t a = 0; a < g_psx_ram_size; a += 4) record_pgxp_shadow(rec, 0, 0x80000000u + a);
    for (uint32_t a = 0; a < 0x400; a += 4) record_pgxp_shadow(rec, 0, 0x1F800000u + a);
    rec.stats.resize(PGXP_STAT_COUNT);
    pgxp_get_stats(rec.stats.data());
    return rec;
}

// Every shadow and counter of got as in want.
inline void expect_same_pgxp(const PgxpRecord& got, const PgxpRecord& want) {
    ASSERT_EQ(got.shadows.size(), want.shadows.size());
    size_t differing = 0;
    uint32_t first = 0;
    EXPECT_FALSE(got.first_difference(want, &differing, &first))
        << differing << " differ, the first at key 0x" << std::hex << first;
    EXPECT_EQ(got.stats, want.stats);
}

} // namespace vdz_test
