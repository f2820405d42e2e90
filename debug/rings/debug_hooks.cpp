#include "debug/rings/debug_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "codegen/seams/debug.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kUnknownRing = 65536;
// Static storage, never destroyed: the at-exit and crash reports read it after static
// destructors may have run. Its pages cost nothing until a miss is recorded.
PsxUnknownDispatchEntry s_unknown_ring[kUnknownRing];
uint64_t s_unknown_seq = 0;
struct DistinctTarget {
    uint32_t phys;
    uint32_t count;
};
DistinctTarget s_unknown_targets[1024];

} // namespace

extern "C" {

// The store, function and watch globals, the registered CPU and the histogram hook live in
// the machine (machine/seams/seam_tables.cpp), which reads them.
uint32_t g_psx_last_block = 0;
psx::SampledWord<uint32_t> g_psx_last_fn_entry{0};

int boot_state_replace_file(const char* temp_path, const char* final_path) {
    return temp_path && final_path && std::rename(temp_path, final_path) == 0;
}

static void unknown_distinct_add(uint32_t phys) {
    uint32_t h = (phys >> 2) & 1023;
    for (uint32_t i = 0; i < 1024; ++i) {
        DistinctTarget& t = s_unknown_targets[(h + i) & 1023];
        if (t.count == 0 || t.phys == phys) {
            t.phys = phys;
            ++t.count;
            break;
        }
    }
}

void psx_unknown_dispatch_record(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1) {
    PsxUnknownDispatchEntry& e = s_unknown_ring[s_unknown_seq & (kUnknownRing - 1)];
    e = {s_unknown_seq++, target, phys, ra, a0, a1, s_frame_count};
    unknown_distinct_add(phys);
}

uint32_t psx_unknown_dispatch_slot(uint32_t i, uint64_t* count) {
    const DistinctTarget& t = s_unknown_targets[i & 1023];
    if (count) *count = t.count;
    return t.phys;
}

void psx_unknown_dispatch_rebuild_distinct(void) {
    for (DistinctTarget& t : s_unknown_targets) t = DistinctTarget{};
    const uint64_t held = s_unknown_seq < kUnknownRing ? s_unknown_seq : kUnknownRing;
    for (uint64_t s = s_unknown_seq - held; s < s_unknown_seq; ++s)
        unknown_distinct_add(s_unknown_ring[s & (kUnknownRing - 1)].phys);
}
uint64_t psx_unknown_dispatch_seq(void) { return s_unknown_seq; }
const PsxUnknownDispatchEntry* psx_unknown_dispatch_ring(void) { return s_unknown_ring; }
uint64_t psx_unknown_dispatch_unique(void) {
    uint64_t n = 0;
    for (const DistinctTarget& t : s_unknown_targets) n += t.count != 0;
    return n;
}

} // extern "C"
