/* The controller and memory-card serial port (SIO0) at 0x1F801040-0x1F80104E, the plain
 * registers of the second port (SIO1), and the devices behind port 1: pads and other input
 * devices, and the memory cards of both slots. Port arguments are indices: 0 is controller
 * port 1 and card slot 1, 1 is port 2 and slot 2; only port 1 holds an input device. */
#ifndef VDZ_DEVICES_SIO_SIO_H
#define VDZ_DEVICES_SIO_SIO_H

#include <stdint.h>

#include "gpu/seams/devices.h"
#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* Set while a byte, an acknowledge or a hold is in flight: only then does the device
 * service need to step the port. */
PSX_EXPORT extern int32_t g_sio_timing_active;
/* The game's legacy pad configuration protocol. */
PSX_EXPORT extern int32_t g_pad_legacy_cfg;

/* Port, pacing and interrupt. */
PSX_EXPORT int sio_init(void);
PSX_EXPORT uint32_t sio_read(uint32_t addr);
PSX_EXPORT void sio_write(uint32_t addr, uint32_t value);
PSX_EXPORT void sio_advance(uint32_t cycles);
PSX_EXPORT void sio_tick_quantum(void);
PSX_EXPORT void sio_connect_pad(int port, int unused);
PSX_EXPORT void sio_set_port_device(int port, int device); /* 0 pad, 1 mouse, 2 NeGcon, 3 GunCon */
PSX_EXPORT int sio_get_port_device(int port);
PSX_EXPORT void sio_set_multitap(int value);
PSX_EXPORT void sio_set_multitap_port(int value);
PSX_EXPORT int sio_get_multitap(void);
PSX_EXPORT int sio_get_multitap_port(void);
PSX_EXPORT int sio_pad_on_multitap(void);
PSX_EXPORT void sio_set_multitap_analog(int on);
PSX_EXPORT int sio_get_multitap_analog(void);
PSX_EXPORT int sio_source_fsm_live(int* timing_live, int* card_live);
PSX_EXPORT uint32_t sio_peek_stat(void);
PSX_EXPORT uint32_t sio_peek_ctrl(void);
PSX_EXPORT uint32_t sio_peek_rx_data(void);
PSX_EXPORT int32_t sio_peek_ack_visible_reads(void);

/* Pad and input-device state, set by host input between frames. */
PSX_EXPORT void sio_set_pad_state_slot(int port, uint16_t buttons);
PSX_EXPORT void sio_set_pad_state(uint16_t buttons);
PSX_EXPORT void sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
PSX_EXPORT void sio_set_pad_negcon(int port, uint8_t a, uint8_t b, uint8_t c);
PSX_EXPORT void sio_set_pad_analog(int port, int on, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
/* 0 digital, 1 analog, 2 JogCon, 3 NeGcon-style pad. */
PSX_EXPORT void sio_set_pad_type(int port, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
PSX_EXPORT void sio_request_pad_type(int port, int type);
PSX_EXPORT int sio_toggle_pad_mode(int port);
PSX_EXPORT void sio_set_pad_mode_button(int port, int pressed);
PSX_EXPORT void sio_set_pad_config_capable(int port, int on);
PSX_EXPORT void sio_set_pad_connected(int port, int on);
PSX_EXPORT void sio_reset_dualshock(int port);
PSX_EXPORT void sio_netplay_canonicalize_session_pads(void);
PSX_EXPORT void sio_set_legacy_cfg(int on);
PSX_EXPORT int sio_get_legacy_cfg(void);
PSX_EXPORT void sio_mouse_add_motion(int port, int dx, int dy);
PSX_EXPORT void sio_set_mouse_buttons(int port, int left, int right);
PSX_EXPORT void sio_mouse_clear_motion(int port);
PSX_EXPORT void sio_set_negcon_state(int port, uint16_t buttons, uint8_t twist, uint8_t i, uint8_t ii, uint8_t l);
PSX_EXPORT void sio_set_guncon_state(int port, uint16_t buttons, uint16_t x, uint16_t y);
PSX_EXPORT uint16_t sio_get_pad_buttons(void);
PSX_EXPORT uint16_t sio_get_pad_buttons_slot(int port);
PSX_EXPORT void sio_get_pad_sticks(int port, uint8_t out[4]);
PSX_EXPORT int sio_get_pad_analog(int port);
PSX_EXPORT int sio_get_pad_connected(int port);
PSX_EXPORT int sio_get_pad_config_capable(int port);
PSX_EXPORT int sio_get_pad_config_mode(int port);
PSX_EXPORT int sio_get_pad_mode_locked(int port);
PSX_EXPORT int sio_get_pad_mode_button(int port);
PSX_EXPORT void sio_get_pad_negcon(int port, uint16_t* ab, uint8_t* c);
/* The game's rumble and JogCon motor commands. */
PSX_EXPORT void sio_get_pad_rumble(int port, uint8_t* small_motor, uint8_t* large_motor);
PSX_EXPORT void sio_get_pad_jogcon_motor(int port, uint8_t* direction, uint8_t* strength);

/* Card protocol counters. */
PSX_EXPORT uint32_t sio_get_mc_probe_count(void);
PSX_EXPORT uint32_t sio_get_mc_ack_count(void);
PSX_EXPORT uint32_t sio_get_mc_cmd_count(void);
PSX_EXPORT uint32_t sio_get_mc_read_count(void);
PSX_EXPORT uint32_t sio_get_mc_read_done(void);
PSX_EXPORT uint32_t sio_get_mc_last_caller(void);
PSX_EXPORT uint32_t sio_get_mc_abort_count(void);
PSX_EXPORT uint32_t sio_get_mc_abort_state(void);
PSX_EXPORT uint32_t sio_get_mc_abort_ctrl(void);
PSX_EXPORT uint32_t sio_get_mc_max_state(void);
/* Data-register counters. */
PSX_EXPORT uint32_t sio_get_tx_writes(void);
PSX_EXPORT uint32_t sio_get_tx_gated(void);
PSX_EXPORT uint32_t sio_get_last_ctrl_on_tx(void);
PSX_EXPORT uint64_t sio_get_advance_called(void);
PSX_EXPORT uint64_t sio_get_advance_with_work(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the serial port to the machine: its register windows and its clock unit. */
void sio_attach();
} // namespace psx
#endif

#endif
