/*
 * Each note overwrites the slot at the running count modulo the ring size, so the newest 1,024
 * stay and older ones vanish silently. The getters derive from that count which slots are still
 * valid. They return pointers into the ring itself, so later notes can change the record behind
 * them.
 */
#include "debug/rings/publish_ring.h"

#include "machine/clock/guest_clock.h"
#include "machine/kernel/syscalls.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kRing = PSX_PUBLISH_RING;
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
PsxPublishRecord s_ring[kRing];
uint64_t s_seq = 0;

} // namespace

extern "C" {

void psx_publish_note(int site, uint32_t pc, uint32_t value) {
    s_ring[s_seq % kRing] = {s_seq,
                             psx_get_cycle_count(),
                             static_cast<uint32_t>(s_frame_count),
                             static_cast<uint32_t>(site),
                             pc,
                             value,
                             static_cast<uint32_t>(psx_is_dispatchable(pc) != 0)};
    ++s_seq;
}

uint64_t psx_publish_seq(void) { return s_seq; }

const PsxPublishRecord* psx_publish_get(uint64_t seq) {
    // With 1,030 noted, 6 passes (1,030 - 6 = 1,024) and 5 is refused; the first test keeps the
    // subtraction from wrapping.
    if (seq >= s_seq || s_seq - seq > kRing) return nullptr;
    return &s_ring[seq % kRing];
}

const PsxPublishRecord* psx_publish_last_for(uint32_t pc) {
    const uint64_t held = s_seq < kRing ? s_seq : kRing;
    for (uint64_t i = 1; i <= held; ++i) {
        const PsxPublishRecord& r = s_ring[(s_seq - i) % kRing];
        // 0x80010000 and 0x00010000 match, since the mask drops the top three bits.
        if (((r.pc ^ pc) & kPhysMask) == 0) return &r;
    }
    return nullptr;
}

const char* psx_publish_site_name(uint32_t site) {
    static const char* const kNames[] = {"unknown",         "epc_real",        "epc_sentinel", "epc_delay_slot",
                                         "cop0_swi",        "sched_resume_at", "sched_tcb",    "rfe",
                                         "deferred_switch", "precise_exit",    "interp_exit"};
    return site < sizeof kNames / sizeof kNames[0] ? kNames[site] : "unknown";
}

} // extern "C"
