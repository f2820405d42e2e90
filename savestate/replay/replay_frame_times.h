// The per-frame timing list of a replay run: one row per host frame, written as a CSV file
// when the process exits.
#pragma once

#include <cstdint>
#include <string>

#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Writes "vblank,us,state,cycles,pal" and one line per row; a file that cannot be written
 * is skipped. */
PSX_EXPORT void replay_frame_times_write(void);
PSX_END_DECLS

namespace psx::savestate {

// Names the file and makes room; the rows start empty.
void replay_frame_times_start(const std::string& path);
// One frame: microseconds and the replay state; guest cycles and whether the video is PAL.
void replay_frame_times_append(uint64_t micros, uint32_t state, uint64_t cycles, bool pal);
size_t replay_frame_times_count();
void replay_frame_times_reset(); // tests

} // namespace psx::savestate
