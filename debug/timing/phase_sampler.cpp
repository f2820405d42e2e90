/*
 * Samples the emulator's execution phase from a detached thread, sleeping a millisecond between
 * samples. Each sample goes into the bucket of its second and the running totals, and native or
 * compiled phases also count the current function in a hash table. The sampler and the query
 * functions share s_phase under s_phase_lock; phot_add_to takes no lock itself and relies on its
 * caller holding it.
 */
#include "debug/timing/phase_sampler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "codegen/loader/overlay_loader.h"
#include "machine/core/host_time.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"

namespace psx::debug {
namespace {

// Compared directly with what psx_exec_phase returns, so the numbers must agree with it.
enum Phase : int32_t { kInterpreter = 1, kNative = 2, kCompiled = 3, kGpu = 4 };

// One writer (the sampler thread), readers on the emulator thread; both hold s_phase_lock,
// which the sampler takes once a millisecond.
struct PhaseSamples {
    PsxPhaseBucket buckets[PHASE_BUCKETS];
    PsxPhaseTotals totals;
    // The first index is PHASE_HOT_NATIVE or PHASE_HOT_COMPILED; address 0 marks a free slot.
    uint32_t hot_address[2][PHASE_HOT_SLOTS];
    uint64_t hot_count[2][PHASE_HOT_SLOTS];
    uint64_t hot_overflow[2];
};
PhaseSamples s_phase;
std::mutex s_phase_lock;

} // namespace

void phase_sampler_clear() {
    std::lock_guard<std::mutex> hold(s_phase_lock);
    std::memset(&s_phase, 0, sizeof s_phase);
}

} // namespace psx::debug

extern "C" {

void phot_add_to(uint32_t* addresses, uint64_t* counts, uint64_t* overflow, uint32_t address) {
    if (address == 0) return;
    // Address 0x10 gives 4 x 2,481 = 9,924, slot 1,732 of 4,096. 0x4010 has the same home and
    // moves on to 1,733 if that is taken. Slots are not freed one by one, so stopping at the first
    // free one cannot enter an address twice.
    const uint32_t home = (address / 4u) * 2481u;
    for (uint32_t k = 0; k < PHASE_HOT_PROBES; ++k) {
        const uint32_t slot = (home + k) % PHASE_HOT_SLOTS;
        if (addresses[slot] == address) {
            ++counts[slot];
            return;
        }
        if (addresses[slot] == 0) {
            addresses[slot] = address;
            counts[slot] = 1;
            return;
        }
    }
    ++*overflow;
}

void phase_sampler_sample(uint64_t now_ms) {
    using namespace psx::debug;
    std::lock_guard<std::mutex> hold(s_phase_lock);
    PhaseSamples& p = s_phase;
    const uint64_t second = now_ms / 1000u;
    PsxPhaseBucket& b = p.buckets[second % PHASE_BUCKETS];
    // Second 70 shares bucket 6 with second 6, so a bucket holding another second is started
    // afresh before counting.
    if (b.second != second) b = PsxPhaseBucket{second, 0, 0, 0, 0, 0, 0};
    ++b.samples;
    ++p.totals.samples;
    switch (psx_exec_phase()) {
    case kInterpreter:
        ++b.interpreter;
        ++p.totals.interpreter;
        break;
    case kNative:
        ++b.native;
        ++p.totals.native;
        phot_add_to(p.hot_address[PHASE_HOT_NATIVE], p.hot_count[PHASE_HOT_NATIVE], &p.hot_overflow[PHASE_HOT_NATIVE],
                    overlay_loader_native_inprogress());
        break;
    case kCompiled:
        ++b.compiled;
        ++p.totals.compiled;
        phot_add_to(p.hot_address[PHASE_HOT_COMPILED], p.hot_count[PHASE_HOT_COMPILED],
                    &p.hot_overflow[PHASE_HOT_COMPILED], g_psx_last_fn_entry);
        break;
    // Counted per second only; the totals have no GPU field.
    case kGpu:
        ++b.gpu;
        break;
    // An unlisted phase still counts as a sample, so the phases can add up to less than samples.
    default:
        break;
    }
    // Counted on top of the phase, not instead of it.
    if (psx_get_in_exception()) ++b.exception;
}

void* phase_sampler_main(void*) {
    for (;;) {
        psx_host_sleep_ms(1);
        phase_sampler_sample(psx_host_mono_ms());
    }
}

void phase_sampler_start(void) {
    static std::once_flag started;
    // Later calls start no second thread. It is detached because its loop never ends and could not
    // be joined.
    std::call_once(started, [] { std::thread([] { phase_sampler_main(nullptr); }).detach(); });
}

// An index past the last bucket yields an all-zero bucket.
void phase_sampler_bucket(uint32_t index, PsxPhaseBucket* out) {
    if (!out) return;
    std::lock_guard<std::mutex> hold(psx::debug::s_phase_lock);
    *out = index < PHASE_BUCKETS ? psx::debug::s_phase.buckets[index] : PsxPhaseBucket{};
}

void phase_sampler_totals(PsxPhaseTotals* out) {
    if (!out) return;
    std::lock_guard<std::mutex> hold(psx::debug::s_phase_lock);
    *out = psx::debug::s_phase.totals;
}

int phase_sampler_hot(int table, uint32_t slot, uint32_t* address, uint64_t* count) {
    // Checked before the arrays are indexed; whenever 0 is returned, the caller's address and
    // count stay untouched.
    if ((table != PHASE_HOT_NATIVE && table != PHASE_HOT_COMPILED) || slot >= PHASE_HOT_SLOTS) return 0;
    std::lock_guard<std::mutex> hold(psx::debug::s_phase_lock);
    const uint32_t a = psx::debug::s_phase.hot_address[table][slot];
    if (!a) return 0;
    if (address) *address = a;
    if (count) *count = psx::debug::s_phase.hot_count[table][slot];
    return 1;
}

uint64_t phase_sampler_hot_overflow(int table) {
    if (table != PHASE_HOT_NATIVE && table != PHASE_HOT_COMPILED) return 0;
    std::lock_guard<std::mutex> hold(psx::debug::s_phase_lock);
    return psx::debug::s_phase.hot_overflow[table];
}

void host_sampler_start(void) {}
int host_sampler_supported(void) { return 0; }
uint64_t host_sampler_seq(void) { return 0; }
uint64_t host_sampler_image_base(void) { return 0; }
int host_sampler_get(uint64_t, void*) { return 0; }

} // extern "C"
