/*
 * Answers a vertex-word query from the test lookup when one is installed, otherwise from the PGXP
 * shadows, and leaves the outputs untouched on a miss.
 */
#include "machine/gte/precision_queries.h"

#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"

namespace {
psx::gte::PrecisionLookup s_test_lookup = nullptr;
} // namespace

namespace psx::gte {
void precision_lookup_for_tests(PrecisionLookup lookup) { s_test_lookup = lookup; }
} // namespace psx::gte

extern "C" {

int gte_precision_load_word(uint32_t addr, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record,
                            uint16_t* depth) {
    if (s_test_lookup) return s_test_lookup(addr, word, precise_x, record, depth);
    if (psx::gte::speculating()) return 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    const int r = pgxp_load_precise_word(addr, word, &x, &y, &z);
    if (!r) return 0;
    if (precise_x) *precise_x = x;
    // The shift floors a 16.16 value: 10.5 (0x000A8000) becomes 10 and -0.5 becomes -1.
    if (record) record->y = (int16_t)(y >> 16); // the GPU compares whole pixels
    if (depth) *depth = z;
    return r;
}

} // extern "C"
