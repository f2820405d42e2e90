/* Two diagnostics that ride on a preloaded one-pad route and write into the route
 * observer's output folder: the accepted-update replay (PSX_INPUT_UPDATE_CLOCK), which
 * answers the game's port-1 polls itself, logs each one and ends the run with status 4 on
 * any departure, and the input instruction histogram (PSX_INPUT_HISTOGRAM_RANGE), which
 * counts the program counters fetched in each frame of a short window. Emulator thread. */
#ifndef VDZ_DEBUG_INPUT_UPDATE_H
#define VDZ_DEBUG_INPUT_UPDATE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Reads the update-clock switches against the route now in the route store: 1 when the
 * clock is unset or accepted (update mode on), 0 for any fault, without a message. */
PSX_EXPORT int update_configure(uint32_t steps, uint32_t frames);
/* Logs the failure, writes the watched accesses and ends the process with status 4. */
PSX_EXPORT void update_fail(const char* reason);
/* One context byte per route frame (0 or 1, the first two 0); 1 when accepted. */
PSX_EXPORT int input_update_set_contexts(const uint8_t* bytes);
/* With no accepted update pending: 0xFFFF into out and 1; after a failure 0. */
PSX_EXPORT int input_update_poll(uint64_t decision_frame, int flag, uint16_t* out);

PSX_EXPORT int input_instruction_histogram_configure(void);
PSX_EXPORT void input_instruction_histogram_record(uint32_t pc);
PSX_EXPORT void input_instruction_histogram_boundary(uint32_t frame);
PSX_EXPORT void input_instruction_histogram_exit(void);

PSX_END_DECLS

#ifdef __cplusplus
#include <cstdio>

namespace psx::debug {
// Update mode's part of a pad sample: the watchdog.
void update_watchdog();
bool update_mode_on();
// The watchdog frame U8 (the observer's frame count in update mode).
uint32_t update_watchdog_frame();
// The update log the preload opens ("update-clock.jsonl"); the replay owns and closes it.
void update_set_log(std::FILE* log);
// Tests: forget both diagnostics (the exit handler stays registered).
void input_update_reset();
// Update mode off and its state gone (a preload that failed after configuring it).
void update_forget();
uint64_t histogram_dropped();
uint64_t histogram_observations();
bool histogram_active();
} // namespace psx::debug
#endif

#endif
