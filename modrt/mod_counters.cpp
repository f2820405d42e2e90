/*
 * Adds up named counters in a fixed table and stamps each with the vblank count of its latest add.
 * Entries are appended and not removed, so an index keeps its counter.
 */
#include "modrt/mod_counters.h"

#include <cstring>

namespace {
constexpr int kCounterSlots = 128;

struct ModCounter {
    // Only the pointer is kept, so the string must outlive the table.
    const char* name = nullptr;
    uint64_t value = 0;
    uint64_t last = 0;
};

struct ModCounters {
    ModCounter entries[kCounterSlots];
    int used = 0;
    uint64_t overflow = 0;
    uint64_t vblanks = 0;
};
ModCounters s_counters;
} // namespace

extern "C" {

void psx_mod_counter_add(const char* name, uint32_t amount) {
    if (!name || !*name) return;
    for (int i = 0; i < s_counters.used; ++i) {
        ModCounter& c = s_counters.entries[i];
        if (c.name == name || std::strcmp(c.name, name) == 0) {
            c.value += amount;
            c.last = s_counters.vblanks;
            return;
        }
    }
    if (s_counters.used < kCounterSlots) {
        s_counters.entries[s_counters.used++] = ModCounter{name, amount, s_counters.vblanks};
        return;
    }
    // Amounts for new names go here once all 128 slots are taken.
    s_counters.overflow += amount;
}

int psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* last, int capacity, uint64_t* overflow) {
    // With 12 counters and capacity 10, ten are copied but 12 is returned, so callers can spot a
    // short buffer.
    const int n = capacity < s_counters.used ? capacity : s_counters.used;
    for (int i = 0; i < n; ++i) {
        if (names) names[i] = s_counters.entries[i].name;
        if (values) values[i] = s_counters.entries[i].value;
        if (last) last[i] = s_counters.entries[i].last;
    }
    if (overflow) *overflow = s_counters.overflow;
    return s_counters.used;
}

void psx_mod_counters_vblank(void) { ++s_counters.vblanks; }

} // extern "C"
