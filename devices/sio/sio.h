/* Serial port (pads and memory cards) registers and timing hooks. */
#ifndef VDZ_DEVICES_SIO_SIO_H
#define VDZ_DEVICES_SIO_SIO_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

PSX_EXPORT void sio_advance(uint32_t cycles);
PSX_EXPORT uint32_t sio_read(uint32_t addr);
PSX_EXPORT void sio_write(uint32_t addr, uint32_t value);
PSX_EXPORT int memcard_is_present(int index);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the serial port to the machine: its register windows. */
void sio_attach();
/* Until the serial port is built: stands in for a memory-card transfer (active, and the
 * sequence its activity advances) so the machine's side can be tested. */
void sio_placeholder_card_transfer_for_tests(bool active, uint32_t seq);
} // namespace psx
#endif

#endif
