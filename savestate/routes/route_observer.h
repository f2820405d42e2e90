/* The capture observer that records, while a route plays, that every sample reached the pad
 * once and in order, and what the machine looked like at fixed intervals. The route session
 * (and the debug server's route preload) start it when a capture directory is given and
 * report each sample before and after delivery. Any inconsistency ends the process with
 * status 3. Emulator thread only. */
#ifndef VDZ_SAVESTATE_ROUTE_OBSERVER_H
#define VDZ_SAVESTATE_ROUTE_OBSERVER_H

#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Starts a digital, DualShock or two-pad observation of frames samples: 1 when it observes
 * (or, for the digital start, when no capture directory is given), 0 when frames is 0, an
 * observation ran already, or the directory or a setting is not valid. */
PSX_EXPORT int input_route_observer_init(uint32_t frames);
PSX_EXPORT int input_route_observer_dualshock_init(uint32_t frames);
PSX_EXPORT int input_route_observer_two_digital_init(uint32_t frames);
/* One sample before and after the serial port took it. */
PSX_EXPORT void input_route_observer_input(uint16_t word);
PSX_EXPORT void input_route_observer_applied(uint16_t buttons, int connected, int analog);
PSX_EXPORT void input_route_observer_port2_input(uint16_t word);
PSX_EXPORT void input_route_observer_port2_applied(uint16_t word, int connected, int analog);
PSX_EXPORT void input_route_observer_source_frame(uint32_t n);
PSX_EXPORT void input_route_observer_dualshock_input(uint16_t word, const uint8_t sticks[4], uint8_t analog_button);
PSX_EXPORT void input_route_observer_dualshock_applied(uint16_t buttons, const uint8_t sticks[4], int acceptable,
                                                       int config_capable, int analog);
/* The per-boundary records, before the next sample is taken. */
PSX_EXPORT void input_route_observer_boundary(uint32_t frame, uint64_t runtime_frame);
/* Continues from sample n after a state load; moves the input end to sample n. */
PSX_EXPORT void input_route_observer_resume(uint32_t n);
PSX_EXPORT void input_route_observer_set_end(uint32_t n);
/* The frame at which a returning completion happened, else 0. */
PSX_EXPORT uint64_t input_route_observer_terminal_frame(void);
/* A new file (mode 0600) in the capture directory; ends the process with status 3 when it
 * cannot be made. */
PSX_EXPORT FILE* input_route_observer_output(const char* name);
/* Observer checkpoints are absent in this product: always 0. */
PSX_EXPORT int input_route_observer_checkpoint_active(void);
PSX_EXPORT int input_route_observer_checkpoint_save(const char* path, uint64_t consumed);
PSX_EXPORT int input_route_observer_checkpoint_prepare(void);
/* One PNG chunk: big-endian length, type, data and the CRC-32 of type and data. 0 on a
 * write error. */
PSX_EXPORT int png_chunk(FILE* file, const char type[4], const uint8_t* data, uint32_t length);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::savestate::route {
// The screenshot of a checkpoint: width x height 8-bit RGB rows, as a PNG whose one IDAT
// holds stored deflate blocks. False on a write error.
bool write_stored_png(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb);
// Forgets the observation (tests run several in one process).
void observer_reset_for_tests();
} // namespace psx::savestate::route
#endif

#endif
