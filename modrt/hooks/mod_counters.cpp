#include "modrt/hooks/mod_counters.h"

#include <cstring>
#include <memory>

namespace {
constexpr int kCounterSlots = 128;

struct ModCounter {
    // Our own copy: a caller may count under a name in a buffer that does not last.
    std::unique_ptr<char[]> name;
    // The caller's pointer seen last, tried first so that a steady caller costs one compare.
    const char* seen = nullptr;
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

void bump(ModCounter& c, const char* caller, uint32_t amount) {
    c.seen = caller;
    c.value += amount;
    c.last = s_counters.vblanks;
}
} // namespace

extern "C" {

void psx_mod_counter_add(const char* name, uint32_t amount) {
    if (!name || !*name) return;
    const int used = s_counters.used;
    for (int i = 0; i < used; ++i) {
        ModCounter& c = s_counters.entries[i];
        // Same pointer is only a hint: a reused buffer may now hold another name.
        if ((c.seen == name || c.name.get() == name) && std::strcmp(c.name.get(), name) == 0) return bump(c, name, amount);
    }
    for (int i = 0; i < used; ++i) {
        ModCounter& c = s_counters.entries[i];
        if (std::strcmp(c.name.get(), name) == 0) return bump(c, name, amount);
    }
    if (used < kCounterSlots) {
        ModCounter& c = s_counters.entries[s_counters.used++];
        const size_t len = std::strlen(name);
        c.name.reset(new char[len + 1]);
        std::memcpy(c.name.get(), name, len + 1);
        c.value = 0;
        bump(c, name, amount);
        return;
    }
    s_counters.overflow += amount;
}

int psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* last, int capacity, uint64_t* overflow) {
    const int n = capacity < s_counters.used ? capacity : s_counters.used;
    for (int i = 0; i < n; ++i) {
        if (names) names[i] = s_counters.entries[i].name.get();
        if (values) values[i] = s_counters.entries[i].value;
        if (last) last[i] = s_counters.entries[i].last;
    }
    if (overflow) *overflow = s_counters.overflow;
    return s_counters.used;
}

void psx_mod_counters_vblank(void) { ++s_counters.vblanks; }

} // extern "C"
