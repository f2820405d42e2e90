#include "devices/sio/sio.h"

// Nothing plugged in until the serial port is built: status reads report TX ready.
extern "C" {
uint32_t sio_read(uint32_t addr) { return (addr & 0xF) == 4 ? 0x5u : 0u; }
void sio_write(uint32_t, uint32_t) {}
void sio_advance(uint32_t) {}
uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void sio_tick(uint32_t) {}
uint32_t sio_get_seq(void) { return 0; }
int sio_card_protocol_active(void) { return 0; }
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
int memcard_is_present(int) { return 0; }
}
