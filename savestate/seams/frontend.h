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
#include "machine/seams/seam_entry.h"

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

#ifdef __cplusplus
namespace psx {
/* No disc mounts (the reason says so); no key is bound (the empty label in buf). */
int seam_no_mount(int disc, char* reason, int reason_size);
const char* seam_no_key_label(int action, char* buf, size_t size);

/* Save states' calls into the host, through this table rather than the names so the
 * save-state layer links without the front end and start-up; frontend/savestate_host_seams.cpp
 * and app/disc/savestate_host_seams.cpp fill it at start-up. Until then nothing is shown, no pad is
 * put back, no key is bound and no disc can be mounted. */
struct SavestateFrontendSeams {
    PSX_SEAM(psx_frontend_on_savestate_notify);
    PSX_SEAM(psx_frontend_on_savestate_refused);
    PSX_SEAM(psx_frontend_on_savestate_loaded);
    PSX_SEAM(psx_frontend_on_rb_snap_loaded);
    PSX_SEAM(psx_frontend_apply_recorded_pad);
    decltype(&::psx_frontend_savestate_mount_disc) psx_frontend_savestate_mount_disc = seam_no_mount;
    PSX_SEAM(psx_frontend_savestate_mount_result);
    PSX_SEAM(host_osd_push);
    decltype(&::host_keymap_label) host_keymap_label = seam_no_key_label;
};
extern SavestateFrontendSeams savestate_frontend_seams;
} // namespace psx
#endif

#endif
