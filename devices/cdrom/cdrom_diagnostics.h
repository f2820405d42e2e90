// Where the drive reports to its diagnostics: the event trace, the command history, the
// read accounting and the warm routes. The recorders themselves are not built yet; the
// calls sit where the drive reaches those points.
#pragma once

#include <cstdint>

namespace psx::cdrom {

// One event trace record: 'R'/'W' port access, 'Q' queued, 'C' issued, 'X' cancelled,
// 'I' interrupt set, 'f' set while masked, 'F' raised, 'N' reset.
void trace(char kind, uint32_t a, uint32_t value);
// One command history record: 'Q' queued or 'C' issued.
void record_command(char kind, uint8_t command);
// The CD bisect log line: "QUEUE", "ISSUE" or "DONE".
void bisect_log(const char* word, uint8_t command);
// Silent-read accounting around stream starts and stops.
void silent_read_open();
void silent_read_close();
// The Play record, cleared by every Play.
void play_record_clear();
// Warm routes follow every valid Setloc; a reset clears them.
void warm_route_on_setloc(int32_t lba);
void warm_routes_reset();
// A reset clears the event trace and the command and sector histories.
void histories_reset();
// A sector read: extends the newest read burst or starts one.
void note_read_burst(int32_t lba);
// INT1 of a delivered sector reached the interrupt controller.
void timing_mark_exposed(uint64_t cycle);

} // namespace psx::cdrom
