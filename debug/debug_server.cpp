#include "debug/debug_server.h"

#include "debug/guest_cycle_profile.h"

namespace psx::debug {
namespace {
CPUState* s_cpu = nullptr;
} // namespace
const CPUState* bound_cpu() { return s_cpu; }
} // namespace psx::debug

extern "C" {

void debug_server_set_cpu(CPUState* cpu) {
    psx::debug::s_cpu = cpu;
    guest_cycle_profile_install();
}
void debug_server_shutdown(void) { psx::debug::s_cpu = nullptr; }

} // extern "C"
