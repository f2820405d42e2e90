// Environment switches of the DMA controller (table: dma_switches.cpp). The comparison
// profiles are read at each init.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Source-profile transfer models: the names as set, nullopt when unset.
extern const env::Switch<std::optional<std::string>> kDmaGpuModel;        // "PSX_GPU_DMA_MODEL"
extern const env::Switch<std::optional<std::string>> kDmaCdModel;         // "PSX_CD_DMA_MODEL"
extern const env::Switch<std::optional<std::string>> kDmaInputRouteModel; // "PSX_INPUT_ROUTE_DMA_MODEL"

} // namespace psx::switches
