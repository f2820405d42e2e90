/* What save-state slots, rewind and the self-check need of the host above them
 * (implemented in frontend/ and app/): the on-screen results of saves and loads, the
 * clean-up after a load, mounting the roster disc a slot's state was taken on, a recorded
 * pad put back into the serial port, and what rewind shows: its on-screen messages and the
 * key that opens it. op is 0 for a save, 1 for a load. */
#ifndef VDZ_SAVESTATE_SEAMS_FRONTEND_H
#define VDZ_SAVESTATE_SEAMS_FRONTEND_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Result of a slot save or load; slot 12 is the quick slot, others show 1-based. */
PSX_EXPORT void psx_frontend_on_savestate_notify(int is_load, unsigned slot, int ok);
/* Shows the refusal's reason. */
PSX_EXPORT void psx_frontend_on_savestate_refused(int is_load, unsigned slot, const char* reason);
/* After any whole-machine load (a slot or rewind). */
PSX_EXPORT void psx_frontend_on_savestate_loaded(void);
/* After a snapshot load of the determinism self-check. */
PSX_EXPORT void psx_frontend_on_rb_snap_loaded(void);
/* A recorded pad applied to serial port `port` as the pad sampling would (type 0 digital,
 * 1 analog, 2 JogCon, 3 neGcon). */
PSX_EXPORT void psx_frontend_apply_recorded_pad(int port, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx,
                                                uint8_t ry, uint8_t type);
/* Mounts roster disc `disc` (1-based) for a load; 0 with the reason when it cannot. */
PSX_EXPORT int psx_frontend_savestate_mount_disc(int disc, char* reason, int reason_size);
/* Ends the mount once the load is over. */
PSX_EXPORT void psx_frontend_savestate_mount_result(int disc, int success);

/* Shows the text on the on-screen display for ms milliseconds. */
PSX_EXPORT void host_osd_push(const char* text, int ms);
/* The label of a host key binding's first chord in buf (empty when unbound); returns buf. */
PSX_EXPORT const char* host_keymap_label(int action, char* buf, size_t size);

PSX_END_DECLS

#endif
