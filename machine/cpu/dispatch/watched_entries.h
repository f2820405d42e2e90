/* Per-frame entry counts of two functions of the hosted game that the dispatcher watches
 * (0x8001A954 and 0x80046264): how often each is entered per host frame, the largest
 * count, and the last 32 closed frames. The debug server prints them as JSON. */
#ifndef VDZ_MACHINE_CPU_WATCHED_ENTRIES_H
#define VDZ_MACHINE_CPU_WATCHED_ENTRIES_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_WATCHED_HISTORY 32

typedef struct PsxFrameEntryRecord {
    uint32_t frame, count;
    uint64_t cycle; /* guest cycle at which the frame was closed */
} PsxFrameEntryRecord;

typedef struct PsxFrameEntryCounter {
    uint32_t cur_frame; /* 0xFFFFFFFF until the first entry */
    uint32_t cur_count;
    uint32_t max_per_frame;
    uint32_t closed; /* frames pushed into the history so far */
    PsxFrameEntryRecord history[PSX_WATCHED_HISTORY];
} PsxFrameEntryCounter;

/* A dispatch of pc in host frame `frame` at guest cycle `cycle`; other PCs are ignored. */
PSX_EXPORT void dirty_ram_watch_entry(uint32_t pc, uint32_t frame, uint64_t cycle);
/* The three records, "reentry_interp_8001A954" (never filled), "dispatch_8001A954" and
 * "dispatch_80046264", one line each; returns the length written (the text is cut where
 * the buffer ends, always terminated). */
PSX_EXPORT int dirty_ram_re954_json(char* buffer, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
// 0: 0x8001A954, 1: 0x80046264.
const PsxFrameEntryCounter& watched_entry_counter(int which);
void watched_entries_reset();
} // namespace psx
#endif

#endif
