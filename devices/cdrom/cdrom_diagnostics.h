// Where the drive reports to its diagnostics: the event trace, the command and sector
// histories, the timing records, the read accounting and the warm routes.
#pragma once

#include <cstdint>

#include "devices/cdrom/cdrom_debug.h"

namespace psx::cdrom {

// One event trace record (kinds listed in cdrom_debug.h).
void trace(char kind, uint32_t a, uint32_t value, uint8_t width = 1);
// One command history record: 'Q' queued or 'C' issued, with its parameters.
void record_command(char kind, uint8_t command, const uint8_t* params, int count);
// The CD bisect log line: "QUEUE", "ISSUE" or "DONE".
void bisect_log(const char* word, uint8_t command);
// The read-arm line of the bisect log.
void bisect_read_arm(int32_t delay, int32_t lba);
// Silent-read accounting around stream starts and stops.
void silent_read_open();
void silent_read_close();
// The Play record, cleared by every Play and written by the reference Play.
using PlayRecord = CdromPlayRecord;
void play_record_clear();
void play_record_set(const PlayRecord& record);
// A reset clears the event trace and the command and sector histories.
void histories_reset();
// A sector read: extends the newest read burst or starts one.
void note_read_burst(int32_t lba);

// Timing records: one per sector the stream makes due.
enum TimingFlag : uint8_t {
    kTimingDelivered = 0x01,
    kTimingRefilled = 0x02,
    kTimingPended = 0x04,
    kTimingLost = 0x08,
    kTimingArmed = 0x10,
    kTimingExposed = 0x20,
};
uint64_t timing_open(uint64_t scheduled, int32_t lba);
void timing_mark(uint64_t seq, uint8_t flags);
// INT1 of the sector with this record was set (armed) / reached the controller.
void timing_mark_armed(uint64_t seq, uint64_t cycle);
void timing_mark_exposed(uint64_t cycle);
enum class WindowTotal { ReadStart, Pause, Seek, Motor, Stop };
void timing_note(WindowTotal what, int64_t delay);

// A delivered-sector history record.
struct SectorNote {
    int32_t lba, length;
    uint8_t header_state, header_mode;
    const uint8_t* subheader;
    bool stored, played_xa, skipped;
    const uint8_t* bytes;
    int32_t byte_count;
};
void record_sector(const SectorNote& note);
void record_resident_sector(int32_t lba, int32_t length, const uint8_t* header8, const uint8_t* bytes, int32_t n);

// Warm routes (cdrom_warm_routes.cpp): they follow every valid Setloc; a reset clears
// them, a disc change disarms them.
void warm_route_on_setloc(int32_t lba);
void warm_routes_reset();
void warm_routes_disarm();
// A route drives the stream: its rate in sectors per 564480 cycles, else 0.
int32_t warm_route_rate();
void warm_route_note_wait(uint32_t cycles);
void warm_route_note_served();

} // namespace psx::cdrom
