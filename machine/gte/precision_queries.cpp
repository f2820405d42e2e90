#include "machine/gte/precision_queries.h"

namespace {
struct PrecisionQueries {
    psx::gte::PrecisionLookup test_lookup = nullptr;
    bool geometry_correction = false;
};
PrecisionQueries s_queries;
} // namespace

namespace psx::gte {
void precision_lookup_for_tests(PrecisionLookup lookup) { s_queries.test_lookup = lookup; }
void geometry_correction_for_tests(bool on) { s_queries.geometry_correction = on; }
} // namespace psx::gte

extern "C" {

int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                            uint16_t* depth) {
    if (s_queries.test_lookup) return s_queries.test_lookup(addr, word, precise_x, record, depth);
    return 0;
}

int gte_geometry_correction_enabled(void) { return s_queries.geometry_correction ? 1 : 0; }

// Without the source tables frame generation has nothing to find.
void gte_fg_source_set(int) {}
int gte_fg_source_enabled(void) { return 0; }
int gte_fg_source_lookup(uint32_t, GteFgSourceCandidates*) { return 0; }

} // extern "C"
