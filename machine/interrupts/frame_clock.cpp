#include "machine/interrupts/frame_clock.h"

#include "devices/sio/sio.h"
#include "machine/kernel/guest_clock.h"

// No frame clock until the VBlank and raster clocks are built: no events, except the
// one a test scripts.
namespace {
uint32_t s_cycles_since_vblank = 0;
uint32_t s_sio_seq_seen = 0;
uint64_t s_sio_change_cycle = 0;
uint32_t s_test_event = 0xFFFFFFFFu;
void (*s_test_on_event)() = nullptr;
std::vector<uint32_t> s_test_steps;
bool s_test_logging = false;  // only an armed test records steps
}  // namespace

namespace psx {
void frame_clock_test_arm_event(uint32_t cycles, void (*on_event)()) {
    s_test_event = cycles;
    s_test_on_event = on_event;
    s_test_logging = true;
}
const std::vector<uint32_t>& frame_clock_test_steps() { return s_test_steps; }
void frame_clock_test_reset() {
    s_test_event = 0xFFFFFFFFu;
    s_test_on_event = nullptr;
    s_test_steps.clear();
    s_test_logging = false;
    s_cycles_since_vblank = 0;
}
}  // namespace psx

extern "C" {
uint32_t interrupts_cycles_to_vblank(void) { return s_test_event; }

void interrupts_advance_cycles(uint32_t cycles) {
    s_cycles_since_vblank += cycles;
    if (s_test_logging) s_test_steps.push_back(cycles);
    if (s_test_event == 0xFFFFFFFFu) return;
    s_test_event = cycles >= s_test_event ? 0 : s_test_event - cycles;
    if (s_test_event == 0) {
        s_test_event = 0xFFFFFFFFu;
        if (s_test_on_event) s_test_on_event();
    }
}

void interrupts_service_scheduled_events(void) {}
uint32_t psx_spu_sample_event_cycles_to_next(void) { return 0xFFFFFFFFu; }
void psx_spu_sample_event_service(void) {}
uint32_t interrupts_cycles_since_vblank(void) { return s_cycles_since_vblank; }
uint64_t interrupts_sio_change_cycle(void) { return s_sio_change_cycle; }
void interrupts_sio_seq_resync(void) {
    s_sio_seq_seen = sio_get_seq();
    s_sio_change_cycle = psx_get_cycle_count();
}
}
