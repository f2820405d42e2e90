// The PSXRTI3 read with a replay's own entries: the replay file reader hands the entry loop
// a hook for its tags, and the read then admits END markers and DualShock records only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "savestate/routes/input_route_format.h"

namespace psx::savestate {

class V3EntryHook {
  public:
    // One extension entry at its payload; handled is set when the tag was the hook's own.
    virtual const char* entry(FILE* file, uint32_t tag, uint32_t length, bool& handled) = 0;
    off_t start = 0; // where the read began, for offsets relative to it

  protected:
    ~V3EntryHook() = default;
};

// Reads a replay's container into meta (zeroed by the caller) and up to 65,536 steps.
const char* input_route_v3_read_replay(FILE* file, InputRouteMeta& meta, InputRouteDualShockStep* steps,
                                       InputRouteCheckpoint* checkpoints, V3EntryHook& hook);

} // namespace psx::savestate
