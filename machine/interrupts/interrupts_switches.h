// Environment switches of the frame clocks and root counters (table:
// interrupts_switches.cpp). The comparison profiles are read at each init.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_SPU_SAMPLE_EVENTS": the SPU sample events, on unless exactly "0". Read once.
extern const env::Switch<bool> kSpuSampleEvents;
// "PSX_HELD_VBLANK_EACH_CYCLE": "1..." has the device service step a VBlank edge held for a
// memory-card exchange one cycle at a time, its distance reading 0 while it waits: the
// slow reference for the hold's distance. Read at first use.
extern const env::Switch<bool> kHeldVblankEachCycle;
// Comparison profiles: the model names as set (nullopt when unset), and whether an input
// route file is given at all.
extern const env::Switch<std::optional<std::string>> kInputRouteFieldModel; // "PSX_INPUT_ROUTE_FIELD_MODEL"
extern const env::Switch<bool> kInputRouteFile;                             // "PSX_INPUT_ROUTE_FILE"
extern const env::Switch<std::optional<std::string>> kGpuStatusModel;       // "PSX_GPU_STATUS_MODEL"
extern const env::Switch<std::optional<std::string>> kTimer1Model;          // "PSX_TIMER1_MODEL"
extern const env::Switch<std::optional<std::string>> kTimer2Model;          // "PSX_TIMER2_MODEL"

} // namespace psx::switches
