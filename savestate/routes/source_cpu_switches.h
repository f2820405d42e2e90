// Environment switches of the comparison captures at CPU step boundaries and of the state
// saves taken there (table: source_cpu_switches.cpp). Each is read once; the captures check
// the texts and stop the program on a malformed one.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

extern const env::Switch<bool> kSourceCpuReturnProbe;                          // PSX_SOURCE_CPU_RETURN_PROBE, "1"
extern const env::Switch<std::optional<std::string>> kSourceCpuBoundaryWindow; // PSX_SOURCE_CPU_BOUNDARY_WINDOW
extern const env::Switch<std::optional<std::string>> kSourceCpuMaxFrames;      // PSX_SOURCE_CPU_MAX_FRAMES
extern const env::Switch<bool> kSourceRamPageProbe;                            // PSX_SOURCE_RAM_PAGE_PROBE, "1"
extern const env::Switch<std::optional<std::string>> kSourceRamSnapshotFrames; // PSX_SOURCE_RAM_SNAPSHOT_FRAMES
extern const env::Switch<std::optional<std::string>> kSourceRamMaxFrames;      // PSX_SOURCE_RAM_MAX_FRAMES
extern const env::Switch<bool> kSourceObserverCapacityV1;                      // PSX_SOURCE_OBSERVER_CAPACITY_V1, "1"
extern const env::Switch<std::optional<std::string>> kTasSaveStateAt;          // PSX_TAS_SAVE_STATE_AT
extern const env::Switch<std::optional<std::string>> kTasSaveStatePath;        // PSX_TAS_SAVE_STATE_PATH

} // namespace psx::switches
