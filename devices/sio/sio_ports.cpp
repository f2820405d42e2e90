#include "devices/sio/sio.h"

#include "machine/clock/clock_units.h"
#include "machine/memory/io_ports.h"

namespace {
// A card transfer stood in by tests.
struct PlaceholderCard {
    bool active = false;
    uint32_t seq = 0;
};
PlaceholderCard s_card;
} // namespace

void psx::sio_placeholder_card_transfer_for_tests(bool active, uint32_t seq) { s_card = {active, seq}; }

// Nothing plugged in until the serial port is built: status reads report TX ready.
extern "C" {
uint32_t sio_read(uint32_t addr) { return (addr & 0xF) == 4 ? 0x5u : 0u; }
void sio_write(uint32_t, uint32_t) {}
void sio_advance(uint32_t) {}
uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_tick(uint32_t) {}
uint32_t sio_get_seq(void) { return s_card.seq; }
int sio_card_protocol_active(void) { return s_card.active ? 1 : 0; }
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
int memcard_is_present(int) { return 0; }
}

namespace {
uint32_t register_read16(uint32_t p) { return sio_read(p) & 0xFFFFu; }
// A byte read answers with the low byte of its word register, at any lane.
uint32_t register_read8(uint32_t p) { return sio_read(p & 0x1FFFFFFCu) & 0xFFu; }
void register_write8(uint32_t p, uint32_t value) { sio_write(p & 0x1F80105Cu, value); }

// Port 0 (pads and cards) answers bytes; port 1 does not.
const psx::IoPort kSio0Window{"SIO0",   0x1F801040u,     0x1F80104Fu, register_read8, register_read16,
                              sio_read, register_write8, sio_write,   sio_write,      nullptr};
const psx::IoPort kSio1Window{"SIO1",   0x1F801050u,     0x1F80105Fu, nullptr,   register_read16,
                              sio_read, register_write8, sio_write,   sio_write, nullptr};
uint32_t cycles_to_next_irq() { return sio_cycles_to_irq(0xFFFFFFFFu); }
} // namespace

void psx::sio_attach() {
    io_attach(kSio0Window);
    io_attach(kSio1Window);
    clock_attach(ClockSlot::Sio, {sio_advance, cycles_to_next_irq, nullptr});
}
