// Environment switches of the interpreter, the dirty-RAM dispatch, timed loads and the
// function-entry trace (table: cpu_switches.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_DIRTY_ENTRY_POLL": the interrupt poll at dispatch entry, on unless "0...".
extern const env::Switch<bool> kDirtyEntryPoll;
// "PSX_RECURSION_LIMIT": the dispatch depth that stops the run (dirty_ram_recursion_limit_from_text).
extern const env::Switch<int32_t> kRecursionLimit;
// "PSX_FNTRACE_ALL": set, non-empty and not "0..." records every function entry.
extern const env::Switch<bool> kFnTraceAll;
// "PSX_MMIO_WAIT", one variable read two ways, as the two load-timing models have always
// read it: the default model charges the I/O wait unless the value starts with '0'; the
// source model charges it unless the value is set, non-empty and atoi gives 0.
extern const env::Switch<bool> kMmioWait;
extern const env::Switch<bool> kMmioWaitSourceModel;
// "PSX_POLL_PROOF": extra cycles charged per polling load (atoi, negatives 0; unset 0).
extern const env::Switch<int> kPollProof;
// "PSX_LOAD_DELAY": the load-delay model, on unless "0...". Read whenever
// g_psx_load_delay is -1.
extern const env::Switch<bool> kLoadDelay;

// "SD_WATCH_PC": the PC (hexadecimal) whose interpreter steps print "[sd-watch]" lines; 0 or unset: none.
extern const env::Switch<uint32_t> kSdWatchPc;

// The crossing probe: "PSX_XPROBE_WATCH" (the watched PCs), and its thresholds
// "PSX_XPROBE_FRAME_TRIP", "PSX_XPROBE_STK_KB", "PSX_XPROBE_WARMUP" (atoi when set and non-empty).
extern const env::Switch<std::optional<std::string>> kXprobeWatch;
extern const env::Switch<std::optional<int>> kXprobeFrameTrip;
extern const env::Switch<std::optional<int>> kXprobeStkKb;
extern const env::Switch<std::optional<int>> kXprobeWarmup;

// The function-entry trace's armed list comes from a variable its caller names
// ("PSX_FNTRACE_ARM" at the debug server's start), so it is read by that name.
const char* fntrace_arm_text(const char* variable);

} // namespace psx::switches
