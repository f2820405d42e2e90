// The wedge classifier and the dump policy: pure rules over what a sampler hands them.
#include "debug/reports/freeze_detect.h"

#include <cstdio>

namespace {
// Healthy ticks in a row before a finished class may dump again.
constexpr uint32_t kHealthyRearm = 600;
constexpr uint32_t kQuietClose = 20;
// Failed writes after which a class counts as done, as if it had its dump.
constexpr uint32_t kFailuresDone = 3;

// Stalls have their own dump allowance; the other kinds share one, so a crawl's dump does not use
// up a stall's.
bool class_one(uint32_t kind) { return kind == PSX_WEDGE_STALLED; }

void close_episode(PsxDumpPolicy* p) {
    p->quiet_ticks = 0;
    p->episode_kind = 0;
    p->episode_active = 0;
}

// A grant only marks the kind as pending. The class becomes done later, in
// freeze_dump_policy_record_result, so the caller must report how the write went.
int grant_or_suppress(PsxDumpPolicy* p, uint32_t kind) {
    const uint32_t done = class_one(kind) ? p->done_class1 : p->done_other;
    if (done) {
        ++p->dumps_suppressed;
        return 0;
    }
    p->pending_kind = kind;
    return 1;
}
} // namespace

extern "C" {

int freeze_wedge_classify(const PsxProgressSample* s, uint32_t n, int diversity, PsxProgressPredicate progressed) {
    if (!s || n < 2) return PSX_WEDGE_NONE;
    const PsxProgressSample& first = s[0];
    const PsxProgressSample& last = s[n - 1];
    // A first counter that went backwards also counts as stalled, which keeps the division below
    // from seeing zero.
    if (last.first <= first.first) return PSX_WEDGE_STALLED;
    const uint64_t d1 = last.first - first.first;
    const uint64_t d2 = last.second > first.second ? last.second - first.second : 0;
    // Whole-number division: 200,009 over 10 units gives 20,000 and passes, 200,010 gives 20,001
    // and is spinning. Tested before crawling, so 90,000 over 3 units is spinning too.
    if (d2 / d1 > 20000) return PSX_WEDGE_SPINNING;
    if (d1 < 10) return PSX_WEDGE_CRAWLING;
    for (uint32_t i = 1; i < n; ++i)
        if (s[i].state_a != first.state_a || s[i].state_b != first.state_b || s[i].position != first.position)
            return PSX_WEDGE_NONE;
    // Nine stands for more than eight distinct functions. A diversity of -1, meaning no usable
    // sample, does not rule out a stuck loop.
    if (diversity >= 9 || diversity < -1) return PSX_WEDGE_NONE;
    // Counts both ends, so an advance of 59 gives a span of 60; the cap keeps the sum within 32
    // bits.
    const uint32_t span = static_cast<uint32_t>((d1 < 0xFFFFFFFEull ? d1 : 0xFFFFFFFEull) + 1);
    if (progressed && progressed(span, n, diversity)) return PSX_WEDGE_NONE;
    return PSX_WEDGE_STUCK_LOOP;
}

// Returns 1 once a ninth distinct value arrives. Repeats return 0 until then, and a full set
// returns 1 for any value.
int freeze_distinct_add(PsxDistinctSet* set, uint32_t value) {
    if (!set) return 0;
    if (set->count >= 9) return 1;
    for (uint32_t i = 0; i < set->count; ++i)
        if (set->values[i] == value) return 0;
    set->values[set->count++] = value;
    return set->count > 8;
}

int freeze_window_fn_diversity(uint32_t first, uint32_t end, uint32_t floor, PsxSampleFetch fetch) {
    uint32_t i = first > floor ? first : floor;
    if (i >= end || !fetch) return -1;
    PsxDistinctSet set = {};
    bool any = false;
    for (; i < end; ++i) {
        uint32_t value = 0;
        int skip = 0;
        if (!fetch(i, &value, &skip) || skip) continue;
        any = true;
        if (freeze_distinct_add(&set, value)) return 9;
    }
    return any ? static_cast<int>(set.count) : -1;
}

int freeze_dump_policy_observe(PsxDumpPolicy* p, int kind, int paused) {
    if (!p || paused) return 0;
    if (kind == PSX_WEDGE_NONE) {
        if (p->healthy_ticks < kHealthyRearm) ++p->healthy_ticks;
        // The tick count stops at 600, so this stays true while health lasts. The rearmed flags
        // are not cleared here, which limits each class to one rearming.
        if (p->healthy_ticks == kHealthyRearm) {
            if (p->done_other && !p->rearmed_other) {
                p->done_other = 0;
                p->failures_other = 0;
                p->rearmed_other = 1;
            }
            if (p->done_class1 && !p->rearmed_class1) {
                p->done_class1 = 0;
                p->failures_class1 = 0;
                p->rearmed_class1 = 1;
            }
        }
        if (p->episode_active && ++p->quiet_ticks >= kQuietClose) close_episode(p);
        return 0;
    }
    if (kind != PSX_WEDGE_STALLED && kind != PSX_WEDGE_SPINNING && kind != PSX_WEDGE_CRAWLING &&
        kind != PSX_WEDGE_STUCK_LOOP)
        return 0;
    p->quiet_ticks = 0;
    p->healthy_ticks = 0;
    const uint32_t k = static_cast<uint32_t>(kind);
    if (p->episode_active) {
        // Within an episode only a stall that joins a milder kind may ask for another dump.
        if (!class_one(k) || class_one(p->episode_kind)) return 0;
        p->episode_kind = k; // a stall inside another kind's episode is worse: its class decides
        return grant_or_suppress(p, k);
    }
    p->episode_active = 1;
    p->episode_kind = k;
    return grant_or_suppress(p, k);
}

void freeze_dump_policy_record_result(PsxDumpPolicy* p, int success) {
    if (!p || !p->pending_kind) return;
    const bool one = class_one(p->pending_kind);
    if (success) {
        (one ? p->done_class1 : p->done_other) = 1;
        ++p->dumps_written;
    } else {
        ++p->dumps_failed;
        uint32_t& failures = one ? p->failures_class1 : p->failures_other;
        if (++failures >= kFailuresDone) (one ? p->done_class1 : p->done_other) = 1;
        // Closing the episode lets the next wedge tick open a new one and retry, until the third
        // failure marks the class done.
        close_episode(p);
    }
    p->pending_kind = 0;
}

int freeze_dump_format_path(char* buffer, size_t size, const char* backend, long long seconds, uint32_t sequence) {
    if (!buffer || size == 0 || !backend) return 0;
    const int n = std::snprintf(buffer, size, "psx_freeze_dump_%s_%lld_%u.json", backend, seconds, sequence);
    // snprintf returns the length it needed, so a value of size or more means the name was cut.
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

} // extern "C"
