/*
 * Binds the switches of the route preload and its two diagnostics to their environment variables.
 * Every entry uses the same optional-text reader, so users first test whether a value is present.
 * Checking the text itself is left to the place of use, as the histogram does for its range and
 * sites.
 */
#include "debug/input/input_route_switches.h"

namespace psx::switches {

using env::ReadAt;

const RouteText kRoutePadAckModel{"PSX_INPUT_ROUTE_PAD_ACK_MODEL", env::optional_text, ReadAt::EachUse};
const RouteText kUpdateClock{"PSX_INPUT_UPDATE_CLOCK", env::optional_text, ReadAt::EachUse};
const RouteText kUpdateContexts{"PSX_INPUT_UPDATE_CONTEXTS", env::optional_text, ReadAt::EachUse};
const RouteText kUpdateProtectedMask{"PSX_INPUT_UPDATE_PROTECTED_RAW_MASK", env::optional_text, ReadAt::EachUse};
const RouteText kUpdatePredictor{"PSX_INPUT_UPDATE_PREDICTOR", env::optional_text, ReadAt::EachUse};
const RouteText kUpdateRefreshGuard{"PSX_INPUT_UPDATE_REFRESH_GUARD", env::optional_text, ReadAt::EachUse};
const RouteText kUpdateDecisions{"PSX_INPUT_UPDATE_DECISIONS", env::optional_text, ReadAt::EachUse};
const RouteText kHistogramRange{"PSX_INPUT_HISTOGRAM_RANGE", env::optional_text, ReadAt::EachUse};
const RouteText kHistogramSites{"PSX_INPUT_HISTOGRAM_SITES", env::optional_text, ReadAt::EachUse};

} // namespace psx::switches
