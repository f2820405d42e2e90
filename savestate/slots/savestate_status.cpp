/*
 * Turns the slot service's shared state into reports, either as a C struct or as JSON members.
 * Both forms read the one record behind slot_module and change nothing in it. The JSON form takes
 * its basic values through the struct form, then adds the poll count and the wait reason straight
 * from the record.
 */
#include "savestate/slots/savestate_status.h"

#include <cstdio>

#include "savestate/slots/savestate_slot_state.h"

namespace psx::savestate {

const char* wait_reason_text(WaitReason w) {
    switch (w) {
        case WaitReason::Boundary: return "boundary";
        case WaitReason::ResumePc: return "resume_pc";
        case WaitReason::ModCallback: return "mod_callback";
        case WaitReason::HostContinuation: return "host_continuation";
        case WaitReason::ModSnapshot: return "mod_snapshot";
        case WaitReason::None: break;
    }
    return "";
}

} // namespace psx::savestate

extern "C" {

void savestate_get_status(SavestateStatus* out) {
    if (!out) return;
    const psx::savestate::SlotModule& m = psx::savestate::slot_module();
    *out = SavestateStatus{};
    out->generation = m.generation;
    // Slot 0 is a real slot and -1 means no request, hence >= 0 rather than a test for non-zero.
    out->pending = (m.save_slot >= 0 || m.load_slot >= 0) ? 1 : 0;
    out->last_ok = m.last_ok;
    out->last_op = m.last_op;
    out->last_slot = m.last_slot;
}

int savestate_status_json(char* buffer, size_t size) {
    const psx::savestate::SlotModule& m = psx::savestate::slot_module();
    SavestateStatus s;
    savestate_get_status(&s);
    // The wait reason is printed only while a request is pending, so one left over in the record
    // does not show. A result of size or more means the text was cut.
    return std::snprintf(buffer, size,
                         "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d,"
                         "\"polls\":%u,\"wait\":\"%s\"",
                         s.generation, s.pending, s.last_ok, s.last_op ? "load" : "save", s.last_slot, m.polls,
                         s.pending ? psx::savestate::wait_reason_text(m.wait) : "");
}
}
