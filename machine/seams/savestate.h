/* What the machine needs of save states, rewind and the self-check (implemented in
 * savestate/): the polls the interrupt check runs at safe points. The machine calls them
 * through psx::savestate_seams, which savestate/machine_seams.cpp fills at start-up; the
 * exported names stay for compiled code and plugins. */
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

/* The comparison captures at CPU step boundaries of the cycle-timed GPU model: at each
 * frame return (return probe, RAM page probe, requested state saves, the survey; 1 when the
 * return probe wrote the return) and at every boundary (the cycle window). */
PSX_EXPORT int source_cpu_return_captures(CPUState* ctx, uint32_t pc, uint32_t return_number, uint64_t cycle);
PSX_EXPORT void source_cpu_boundary_window(CPUState* ctx, uint32_t pc, uint64_t cycle);
/* The declared terminal return of an input route run, 0 when none. */
PSX_EXPORT uint64_t input_route_observer_terminal_frame(void);
/* The run loop's dispatch came back with nothing left to run: 1 when a state loaded less
 * than a frame ago was taken back (the machine is as before that load) and the guest
 * resumes at *resume_pc; 0 when there is nothing to take back. */
PSX_EXPORT int savestate_resume_guard_recover(CPUState* ctx, uint32_t* resume_pc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The machine's calls into save states. Until savestate/ fills it, each entry answers as
 * when nothing is armed: no poll does anything, no self-check, no page differs, no capture,
 * no terminal frame. */
struct SavestateSeams {
    void (*savestate_poll)(CPUState* ctx, uint32_t resume_pc);
    void (*rewind_poll)(CPUState* ctx, uint32_t resume_pc);
    int (*selfcheck_enabled)(void);
    void (*selfcheck_poll)(CPUState* ctx, uint32_t resume_pc);
    void (*boot_state_trigger_capture)(CPUState* ctx);
    uint32_t (*text_source_mismatch)(const uint8_t* image, uint32_t image_addr, uint32_t image_len,
                                     const uint32_t* checksums, uint32_t checksum_count, uint32_t table_addr,
                                     uint32_t table_len, uint32_t* page_bitmap, uint32_t bitmap_words,
                                     uint32_t* first_page);
    int (*source_cpu_return_captures)(CPUState* ctx, uint32_t pc, uint32_t return_number, uint64_t cycle);
    void (*source_cpu_boundary_window)(CPUState* ctx, uint32_t pc, uint64_t cycle);
    uint64_t (*input_route_observer_terminal_frame)(void);
    int (*resume_guard_recover)(CPUState* ctx, uint32_t* resume_pc);
};
extern SavestateSeams savestate_seams;
} // namespace psx
#endif

#endif
