/* What the devices need of the debug server (implemented in debug/): host timing spans
 * around the disc reader's sector reads, and the serial port's pad and card hooks. */
#ifndef VDZ_DEVICES_SEAMS_DEBUG_H
#define VDZ_DEVICES_SEAMS_DEBUG_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint64_t host_span_begin(void);
PSX_EXPORT void host_span_end(uint32_t kind, uint64_t start_us, uint32_t value);

/* The buttons a pad poll reports: scripted input may replace the host's. */
PSX_EXPORT uint16_t debug_server_update_poll(int flag, uint16_t buttons, int pad_type);
/* A card data byte the guest is about to read, for the watch on where it stores it. */
PSX_EXPORT void card_data_writes_arm(uint32_t value, uint32_t card_state, uint32_t count, uint32_t slot);
/* One completed card frame read. */
PSX_EXPORT void card_read_summary_record(uint32_t slot, uint8_t command, uint16_t sector, uint8_t checksum,
                                         uint8_t count, const uint8_t* frame);
/* One serial-port event with the port's whole pacing state, for the starvation ring. */
PSX_EXPORT void starvation_ring_record(uint32_t kind, uint32_t byte, uint32_t extra, uint32_t ctrl, uint32_t stat,
                                       int32_t tx_pending, int32_t tx_cycles_left, int32_t tx_queued,
                                       int32_t ack_pending, int32_t ack_cycles_left, int32_t route_kind,
                                       int32_t txn_bytes, int32_t device, uint32_t card_state, int32_t pad_state,
                                       int32_t port, int32_t timing_active);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answer: the host's buttons. */
uint16_t seam_host_buttons(int flag, uint16_t buttons, int pad_type);

/* The devices' calls into the debug tools, through this table rather than the names so
 * the devices link without them; debug/devices_seams.cpp fills it at start-up. Until then
 * nothing is recorded and a pad poll reports the host's buttons. */
struct DevicesDebugSeams {
    PSX_SEAM(host_span_begin);
    PSX_SEAM(host_span_end);
    decltype(&::debug_server_update_poll) debug_server_update_poll = seam_host_buttons;
    PSX_SEAM(card_data_writes_arm);
    PSX_SEAM(card_read_summary_record);
    PSX_SEAM(starvation_ring_record);
};
extern DevicesDebugSeams devices_debug_seams;
} // namespace psx
#endif

#endif
