/*
 * Ties three environment variable names to optional text, so an unset variable stays distinct from
 * a set one, with each switch tagged for reading at every use.
 */
#include "machine/dma/dma_switches.h"

namespace psx::switches {

using env::ReadAt;

const env::Switch<std::optional<std::string>> kDmaGpuModel{"PSX_GPU_DMA_MODEL", env::optional_text, ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kDmaCdModel{"PSX_CD_DMA_MODEL", env::optional_text, ReadAt::EachUse};
const env::Switch<std::optional<std::string>> kDmaInputRouteModel{"PSX_INPUT_ROUTE_DMA_MODEL", env::optional_text,
                                                                  ReadAt::EachUse};

} // namespace psx::switches
