/* Register windows of the I/O area (physical 0x1F801000-0x1F803FFF): who answers an
 * access of each width. The machine's own registers attach at load; each device attaches
 * its windows when it is brought up (see machine/README.md, "Adding a device"). */
#ifndef VDZ_MACHINE_MEMORY_IO_PORTS_H
#define VDZ_MACHINE_MEMORY_IO_PORTS_H

#include <cstdint>

namespace psx {

// Handlers get the physical address as the bus hands it over (aligned to the access
// width) and place the value in its byte lanes themselves: a window decides how it
// answers narrow accesses.
using IoRead = uint32_t (*)(uint32_t phys);
using IoWrite = void (*)(uint32_t phys, uint32_t value);

// One register window: [first, last] in physical addresses, whole words (first a
// multiple of 4, last + 1 a multiple of 4). A null handler leaves that width on the
// open bus, which reads 0 and counts the access.
struct IoPort {
    const char* name;
    uint32_t first, last;
    IoRead read8, read16, read32;
    IoWrite write8, write16, write32;
    // Power-on state of the window's registers, run by memory_init (null: none).
    void (*reset)();
    // True when a read at phys changes nothing any device's next event depends on (a
    // status a polling loop reads), so the device service may keep the nearest event it
    // found (null: every read may change one).
    bool (*read_keeps_events)(uint32_t phys) = nullptr;
    // The same for a write at phys whatever its value (an index a polling loop selects
    // before each read), asked before the write (null: every write may move an event).
    bool (*write_keeps_events)(uint32_t phys) = nullptr;
};

constexpr uint32_t kIoFirst = 0x1F801000u;
constexpr uint32_t kIoLast = 0x1F803FFFu;

// Attaches a window: it answers every access in its range from now on, in place of
// whatever answered there. False (and nothing changed) for a range outside the I/O area
// or not in whole words, or when the table is full.
bool io_attach(const IoPort& port);

// The window answering at a physical address (for tests and diagnostics); null when
// only the open bus answers there.
const IoPort* io_port_at(uint32_t phys);

// Power-on reset of the attached windows that have one (memory_init).
void io_reset_windows();

// Where a GP0 word written to its port came from: the port itself, or a packet in RAM
// when the SCPH-1001 kernel's relocated GPU-send loop stores it. For the GPU's window.
uint32_t gp0_port_source();

} // namespace psx

#endif
