/* Serial port (pads and memory cards) registers and timing hooks. */
#ifndef VDZ_DEVICES_SIO_SIO_H
#define VDZ_DEVICES_SIO_SIO_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t sio_read(uint32_t addr);
PSX_EXPORT void sio_write(uint32_t addr, uint32_t value);
PSX_EXPORT void sio_advance(uint32_t cycles);
PSX_EXPORT uint32_t sio_cycles_to_irq(uint32_t irq_mask);
PSX_EXPORT void sio_tick(uint32_t cycles);
PSX_EXPORT uint32_t sio_get_seq(void);
PSX_EXPORT int sio_card_protocol_active(void);
PSX_EXPORT void sio_card_handoff_on_imask(uint32_t old_mask, uint32_t new_mask);
PSX_EXPORT int memcard_is_present(int index);

PSX_END_DECLS

#endif
