/*
 * Looks the switch's text up in a fixed name table by exact comparison, so a name with different
 * case or an added suffix falls through to -1.
 */
#include "devices/mdec/mdec_switches.h"

#include <cstring>

namespace psx::switches {
namespace {
struct Model {
    const char* name;
    int block_cost;
};
constexpr Model kModels[] = {
    {"octoshock-2.3", 474},   {"nymashock-1.29.0", 512}, {"nymashock-1.32.1", 512},
    {"octoshock-2.4.2", 512}, {"octoshock-2.6.2", 512},
};

int block_cost_of(const char* t) {
    if (!t || !*t) return 0;
    for (const Model& m : kModels)
        if (std::strcmp(t, m.name) == 0) return m.block_cost;
    return -1;
}
} // namespace

const env::Switch<int> kMdecSourceModel{"PSX_MDEC_SOURCE_MODEL", block_cost_of};

} // namespace psx::switches
