/* What the machine needs of save states, rewind and the self-check (implemented in
 * savestate/): the polls the interrupt check runs at safe points. */
#ifndef VDZ_MACHINE_SEAMS_SAVESTATE_H
#define VDZ_MACHINE_SEAMS_SAVESTATE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern volatile int g_psx_savestate_pending;

PSX_EXPORT void savestate_poll(CPUState* ctx, uint32_t resume_pc);
PSX_EXPORT void psx_rewind_poll(CPUState* ctx, uint32_t resume_pc);
PSX_EXPORT int psx_selfcheck_enabled(void);
PSX_EXPORT void psx_selfcheck_poll(CPUState* ctx, uint32_t resume_pc);
/* The game-start latch asks for the boot state to be captured. */
PSX_EXPORT void boot_state_trigger_capture(CPUState* ctx);
/* Marks in page_bitmap (32 pages a word) the 4 KB pages where the loaded executable
 * differs from the one the page checksums describe; the number of pages newly marked. */
PSX_EXPORT uint32_t psx_text_source_mismatch(const uint8_t* image, uint32_t image_addr, uint32_t image_len,
                                             const uint32_t* checksums, uint32_t checksum_count, uint32_t table_addr,
                                             uint32_t table_len, uint32_t* page_bitmap, uint32_t bitmap_words,
                                             uint32_t* first_page);

PSX_END_DECLS

#endif
