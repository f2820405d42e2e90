/* The CD-ROM controller: four byte ports at 0x1F801800-0x1F801803, its FIFOs, interrupts
 * 1 to 5 and the command processor, DMA channel 3 and its timing. cdrom_cycles_to_irq and
 * cdrom_notify_game_started are declared with the machine's device seam. */
#ifndef VDZ_DEVICES_CDROM_CDROM_H
#define VDZ_DEVICES_CDROM_CDROM_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* Resets the drive; a non-null path replaces the mounted image (a failed open leaves
 * no disc), null keeps it. Ends the process with status 2 on bad model variables. */
PSX_EXPORT void cdrom_init(const char* image_path);
/* An image is mounted and the lid is closed. */
PSX_EXPORT int cdrom_has_disc(void);

/* Port accesses; addr is the full guest address 0x1F801800-0x1F801803. */
PSX_EXPORT uint32_t cdrom_read(uint32_t addr);
PSX_EXPORT void cdrom_write(uint32_t addr, uint32_t value);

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
} // namespace psx
#endif

#endif
