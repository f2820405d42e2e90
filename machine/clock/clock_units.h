/* The parts of the machine the device service steps. Each has a slot: the service brings
 * them forward in slot order, always the same, and takes the nearest of their events as
 * its next deadline. The machine's own units (DMA, root counters, frame clocks, SPU
 * sample events) attach at load; the devices attach theirs when they are brought up. An
 * empty slot idles: it has no events and ignores time. */
#ifndef VDZ_MACHINE_CLOCK_CLOCK_UNITS_H
#define VDZ_MACHINE_CLOCK_CLOCK_UNITS_H

#include <cstdint>

namespace psx {

enum class ClockSlot : uint8_t {
    Sio,
    Cdrom,
    GpuModel, // the cycle-timed GPU model
    GpuQueue, // the timed GP0 queue
    Dma,
    RootCounters,
    FrameClocks,
    SpuSampleEvents,
};
constexpr int kClockSlots = 8;

struct ClockUnit {
    void (*advance)(uint32_t cycles);
    // Cycles to the unit's next event (0xFFFFFFFF: none). The event sits at a cycle of the
    // guest clock: a step that falls short of it brings it that many cycles nearer, and
    // the service counts on that instead of asking again (PSX_DEVICE_SERVICE_VERIFY=1
    // asks anyway and stops on a difference).
    uint32_t (*cycles_to_event)();
    // Events due at the current cycle, run before every step (frame clocks only).
    void (*run_due_events)();
};

// Attaches a unit to its slot (null members idle); returns the unit it replaces.
ClockUnit clock_attach(ClockSlot slot, const ClockUnit& unit);

// Called when guest time is resynced after a state load, for modules that keep guest
// time bookkeeping of their own. Listeners must not depend on each other's order.
void clock_on_restore(void (*listener)());

} // namespace psx

#endif
