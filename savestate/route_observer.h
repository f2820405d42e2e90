/* The capture observer that records, while a route plays, that every sample reached the pad
 * once and in order. The route session starts it when a capture directory is given and
 * reports each sample before and after delivery. */
#ifndef VDZ_SAVESTATE_ROUTE_OBSERVER_H
#define VDZ_SAVESTATE_ROUTE_OBSERVER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Starts a digital or DualShock observation of frames samples; 0 when the capture directory
 * or a setting is not valid. */
PSX_EXPORT int input_route_observer_init(uint32_t frames);
PSX_EXPORT int input_route_observer_dualshock_init(uint32_t frames);
/* One sample before and after the serial port took it. */
PSX_EXPORT void input_route_observer_input(uint16_t word);
PSX_EXPORT void input_route_observer_applied(uint16_t buttons, int connected, int analog);
PSX_EXPORT void input_route_observer_source_frame(uint32_t n);
PSX_EXPORT void input_route_observer_dualshock_input(uint16_t word, const uint8_t sticks[4], uint8_t analog_button);
PSX_EXPORT void input_route_observer_dualshock_applied(uint16_t buttons, const uint8_t sticks[4], int acceptable,
                                                       int config_capable, int analog);
/* The per-boundary records, before the next sample is taken. */
PSX_EXPORT void input_route_observer_boundary(uint32_t frame, uint64_t runtime_frame);
/* The frame at which a returning completion happened, else 0. */
PSX_EXPORT uint64_t input_route_observer_terminal_frame(void);
/* Observer checkpoints are absent in this product: always 0. */
PSX_EXPORT int input_route_observer_checkpoint_active(void);
PSX_EXPORT int input_route_observer_checkpoint_save(const char* path, uint64_t consumed);

PSX_END_DECLS

#endif
