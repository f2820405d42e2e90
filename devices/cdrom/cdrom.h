/* The CD-ROM controller: four byte ports at 0x1F801800-0x1F801803, its FIFOs, interrupts
 * 1 to 5 and the command processor, DMA channel 3 and its timing. cdrom_cycles_to_irq and
 * cdrom_notify_game_started are declared with the machine's device seam. */
#ifndef VDZ_DEVICES_CDROM_CDROM_H
#define VDZ_DEVICES_CDROM_CDROM_H

#include <stdint.h>

#include "devices/disc/iso_interface.h"
#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* Resets the drive; a non-null path replaces the mounted image (a failed open leaves
 * no disc), null keeps it. Ends the process with status 2 on bad model variables. */
PSX_EXPORT void cdrom_init(const char* image_path);
/* The same with an image the caller already opened (null: no disc); the drive owns it
 * from here on, so a start opens its disc once. */
PSX_EXPORT void cdrom_init_opened(iso_handle* disc);
/* An image is mounted and the lid is closed. */
PSX_EXPORT int cdrom_has_disc(void);

/* Port accesses; addr is the full guest address 0x1F801800-0x1F801803. */
PSX_EXPORT uint32_t cdrom_read(uint32_t addr);
PSX_EXPORT void cdrom_write(uint32_t addr, uint32_t value);
/* A read of the status or the flag/enable port changes nothing the drive's next event
 * depends on (unless a lid notice waits, which the read processes). */
PSX_EXPORT int cdrom_read_keeps_events(uint32_t addr);
/* Likewise for a write: the index port's, which only selects a bank. */
PSX_EXPORT int cdrom_write_keeps_events(uint32_t addr);

/* DMA channel 3. */
PSX_EXPORT int cdrom_dma_ready(void);
PSX_EXPORT uint32_t cdrom_dma_read(void);
PSX_EXPORT uint32_t cdrom_dma_read_padded(void);
PSX_EXPORT uint32_t cdrom_dma_sector_word_count(void);

/* Device events: elapsed guest cycles, and a fixed step of 33868 cycles. */
PSX_EXPORT void cdrom_advance(uint32_t cycles);
PSX_EXPORT void cdrom_tick(void);

/* A host callback answering nonzero while the guest runs an exception handler; while it
 * does, a new interrupt waits up to 564480 cycles before reaching the controller. */
typedef int (*CdromExceptionProbe)(void);
PSX_EXPORT void cdrom_set_exception_probe(CdromExceptionProbe probe);

/* The Setloc target's LBA (-1 before the first Setloc); the stream generation, advanced
 * by every Setloc, seek and disc change; a data read is under way. */
PSX_EXPORT int32_t cdrom_get_setloc_lba(void);
PSX_EXPORT uint64_t cdrom_get_stream_generation(void);
PSX_EXPORT int cdrom_load_in_progress(void);

/* Speed: divisor N > 0 divides natural times, 0 uses the instant rate (sectors per
 * 564480 cycles, 1..4096), -1 the fastest rate. The in-game divisor takes over once the
 * game has started (cdrom_notify_game_started). */
PSX_EXPORT void cdrom_set_speed(int32_t divisor);
PSX_EXPORT int32_t cdrom_get_speed(void);
PSX_EXPORT void cdrom_set_game_speed(int32_t divisor);
PSX_EXPORT int32_t cdrom_get_game_speed(void);
PSX_EXPORT void cdrom_set_instant_rate(int32_t rate);
PSX_EXPORT int32_t cdrom_get_instant_rate(void);

/* The last sector handed to the guest (-1 after a reset or a disc change); data-ready
 * interrupts fired; an XA stream is playing. */
PSX_EXPORT int32_t cdrom_get_delivered_lba(void);
PSX_EXPORT uint64_t cdrom_get_dataready_fires(void);
PSX_EXPORT int cdrom_xa_stream_active(void);

/* Reads completed from resident copies of disc files: each returns 1 when it took the
 * read over. The callback serves the whole extent and answers nonzero when it did. */
typedef int (*CdromResidentCallback)(void* arg);
PSX_EXPORT int cdrom_resident_feed_sector(uint32_t lba, const uint8_t* data);
PSX_EXPORT int cdrom_resident_complete_read(uint32_t lba, uint32_t count, const uint8_t* last_data,
                                            CdromResidentCallback callback, void* arg);

/* The lid and the discs. A tray cycle keeps the lid open for two seconds of guest time;
 * the roster holds up to 8 image paths (copies), disc numbers are 1-based. */
PSX_EXPORT void debug_force_cd_reinsert(void);
PSX_EXPORT void cdrom_disc_roster_set(const char* const* paths, int count, int selected);
PSX_EXPORT int cdrom_disc_roster_count(void);
PSX_EXPORT const char* cdrom_disc_roster_path(int disc);
PSX_EXPORT int cdrom_disc_selected(void);
/* Loads a roster disc with a tray cycle; 0 with the mounted disc unchanged when the
 * number is outside the roster or its image does not open. */
PSX_EXPORT int cdrom_disc_select(int disc);
/* An image from outside the roster, with a tray cycle; refused during netplay. */
PSX_EXPORT int cdrom_replace_disc(const char* path);
PSX_EXPORT uint32_t cdrom_mounted_sector_count(void);
PSX_EXPORT int cdrom_mounted_track_count(void);

/* Input-route and replay events. */
typedef struct CdromRouteObservation {
    uint32_t lid_open;
    uint32_t media_ready; /* a disc is mounted and the lid is closed */
    uint32_t sector_count;
    uint32_t track_count;
} CdromRouteObservation;
PSX_EXPORT void cdrom_route_observe(CdromRouteObservation* out);
PSX_EXPORT iso_handle* cdrom_route_media_handle(void);
PSX_EXPORT int cdrom_route_tray_open(void);
PSX_EXPORT int cdrom_route_tray_close(void);
PSX_EXPORT int cdrom_route_disc_select(const char* path);
/* type 2 tray open, 3 tray close, 4 disc select (path); on failure the reason goes to
 * message (size bytes at most) and 0 is returned. */
PSX_EXPORT int cdrom_route_apply_event(int type, const char* path, char* message, uint32_t size);

/* Save-state restore: the image a state names is mounted provisionally; the end keeps
 * it (success) or puts the previous image back. */
PSX_EXPORT int cdrom_restore_mount_begin(const char* path);
PSX_EXPORT void cdrom_restore_mount_end(int success);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the drive to the machine: its register window, its end of DMA channel 3 and
 * its clock unit. */
void cdrom_attach();

/* Test seam: while set, the DMA port forwards to these instead of the drive. Never set
 * by the product. */
struct CdromDmaPortHooks {
    int (*dma_ready)(void);
    uint32_t (*dma_read)(void);
    uint32_t (*sector_word_count)(void);
    int32_t (*setloc_lba)(void);
};
void cdrom_set_dma_port_hooks(const CdromDmaPortHooks* hooks);

/* Test seam: sees every block of CD audio frames the drive sends to the SPU. */
void cdrom_set_audio_tap(void (*tap)(const int16_t* frames, int32_t count));

/* What the streams counted since start-up. */
struct CdromStreamCounters {
    uint64_t lost_sectors;       // a newer sector replaced one still waiting for its INT1
    uint64_t fifo_misses;        // the FIFO was empty while the ring held an unloaded sector
    uint64_t overwritten_unread; // a ring slot overwritten before the FIFO took it
    uint64_t held_cycles;        // a fast read waited for the guest
    uint64_t cdda_sectors;
    uint64_t xa_sectors;
};
CdromStreamCounters cdrom_stream_counters();
} // namespace psx
#endif

#endif
