#include "debug/debug_server.h"

#include "debug/guest_cycle_profile.h"

namespace psx::debug {
namespace {
TraceArming s_arming;
CPUState* s_cpu = nullptr;
} // namespace
const TraceArming& trace_arming() { return s_arming; }
const CPUState* bound_cpu() { return s_cpu; }
} // namespace psx::debug

extern "C" {

void debug_server_set_cpu(CPUState* cpu) {
    psx::debug::s_cpu = cpu;
    guest_cycle_profile_install();
}
void debug_server_shutdown(void) { psx::debug::s_cpu = nullptr; }

void parity_trace_config(uint32_t tcb, uint32_t trigger, uint32_t offset, uint32_t value, const uint32_t* watch,
                         int count) {
    auto& a = psx::debug::s_arming;
    a.tcb = tcb;
    a.trigger = trigger;
    a.offset = offset;
    a.value = value;
    a.watch.assign(watch, watch + (watch && count > 0 ? (count > 6 ? 6 : count) : 0));
}
void parity_trace_arm(int on) { psx::debug::s_arming.parity = on != 0; }
void device_trace_arm(int on) { psx::debug::s_arming.device = on != 0; }

} // extern "C"
