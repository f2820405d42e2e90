/* The machine-state container: the one sectioned byte form of the whole console that save
 * states, rewind, the self-check and replays carry. Emulator thread only, at safe points.
 * Int results: 1 success, 0 failure. */
#ifndef VDZ_SAVESTATE_BOOT_STATE_H
#define VDZ_SAVESTATE_BOOT_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Where the writer puts bytes: an open file, or (file null) a growable buffer. With `raw`
 * nothing is compressed and devices write straight into the buffer, which is sized for
 * the whole state before the first byte. */
typedef struct BootStateSink {
    FILE* file;
    uint8_t* data;
    size_t used;
    size_t capacity;
    int raw;
} BootStateSink;

/* Writes through "<path>.tmp" and publishes it under path only when it is complete. */
PSX_EXPORT int boot_state_save(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, const char* path);
PSX_EXPORT int boot_state_save_to(BootStateSink* sink, CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token);
/* A compressed container in a new malloc'd buffer the caller frees; null and 0 on failure. */
PSX_EXPORT int boot_state_save_buffer(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, uint8_t** out_data,
                                      size_t* out_size);
PSX_EXPORT int boot_state_save_buffer_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token,
                                          uint8_t** out_data, size_t* out_size);
/* Raw capture into a malloc'd buffer the caller keeps between captures (both null at
 * first); grown in place when too small, also when the capture then fails. */
PSX_EXPORT int boot_state_capture_raw(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token,
                                      uint8_t** io_buffer, size_t* io_capacity, size_t* out_size);

/* Whether the header belongs to this build and run; message (when given) receives the
 * comma-separated list of what is wrong. */
PSX_EXPORT int boot_state_check_buffer(const uint8_t* data, size_t size, uint32_t bios_checksum, uint32_t entry_token,
                                       char* message, size_t message_size);
PSX_EXPORT int boot_state_peek_cpu_pc_buffer(const uint8_t* data, size_t size, uint32_t* out_pc);
PSX_EXPORT int boot_state_peek_cpu_pc(const char* path, uint32_t* out_pc);

/* Nonzero accepts the restored PC. */
typedef int (*BootStateResumeAccept)(uint32_t pc);
/* Every structural and content fault is found before the first byte is applied. */
PSX_EXPORT int boot_state_load_buffer_impl(const uint8_t* data, size_t size, uint32_t bios_checksum,
                                           uint32_t entry_token, CPUState* cpu, BootStateResumeAccept accept,
                                           int notify_mods);
PSX_EXPORT int boot_state_load_buffer(const uint8_t* data, size_t size, uint32_t bios_checksum, uint32_t entry_token,
                                      CPUState* cpu);
PSX_EXPORT int boot_state_load_buffer_checked(const uint8_t* data, size_t size, uint32_t bios_checksum,
                                              uint32_t entry_token, CPUState* cpu, BootStateResumeAccept accept);
/* Rollback: no acceptance, mods not told. */
PSX_EXPORT int boot_state_load_buffer_quiet(const uint8_t* data, size_t size, uint32_t bios_checksum,
                                            uint32_t entry_token, CPUState* cpu);
PSX_EXPORT int boot_state_load_checked(const char* path, uint32_t bios_checksum, uint32_t entry_token, CPUState* cpu,
                                       BootStateResumeAccept accept);
PSX_EXPORT int boot_state_load(const char* path, uint32_t bios_checksum, uint32_t entry_token, CPUState* cpu);

/* One-shot save when the game is marked started (boot_state_trigger_capture, machine seam). */
PSX_EXPORT void boot_state_set_capture(const char* path, uint32_t bios_checksum, uint32_t entry_token);

PSX_EXPORT int boot_state_raster_section_active(void);
/* The VRAM mirror's figures of the last raw capture (512 rows: all). */
PSX_EXPORT uint32_t boot_state_last_vram_dirty_rows(void);
PSX_EXPORT int boot_state_last_vram_incremental(void);
PSX_EXPORT void boot_state_vram_mirror_reset(void);

PSX_END_DECLS

#endif
