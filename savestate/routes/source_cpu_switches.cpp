/*
 * Binds each exported switch to its environment variable name and to the function that interprets
 * its text. The probes and the capacity switch go through env::equals_one and yield a bool; the
 * others stay optional text that their users parse, as read_list does for the save list.
 */
#include "savestate/routes/source_cpu_switches.h"

namespace psx::switches {

using env::optional_text;
using OptionalText = env::Switch<std::optional<std::string>>;

const env::Switch<bool> kSourceCpuReturnProbe{"PSX_SOURCE_CPU_RETURN_PROBE", env::equals_one};
const OptionalText kSourceCpuBoundaryWindow{"PSX_SOURCE_CPU_BOUNDARY_WINDOW", optional_text};
const OptionalText kSourceCpuMaxFrames{"PSX_SOURCE_CPU_MAX_FRAMES", optional_text};
const env::Switch<bool> kSourceRamPageProbe{"PSX_SOURCE_RAM_PAGE_PROBE", env::equals_one};
const OptionalText kSourceRamSnapshotFrames{"PSX_SOURCE_RAM_SNAPSHOT_FRAMES", optional_text};
const OptionalText kSourceRamMaxFrames{"PSX_SOURCE_RAM_MAX_FRAMES", optional_text};
const env::Switch<bool> kSourceObserverCapacityV1{"PSX_SOURCE_OBSERVER_CAPACITY_V1", env::equals_one};
const OptionalText kTasSaveStateAt{"PSX_TAS_SAVE_STATE_AT", optional_text};
const OptionalText kTasSaveStatePath{"PSX_TAS_SAVE_STATE_PATH", optional_text};

} // namespace psx::switches
