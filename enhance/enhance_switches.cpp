#include "enhance/enhance_switches.h"

namespace psx::switches {

const env::Switch<bool> kWsForce2d{"PSX_WS_FORCE_2D", env::starts_with_one};

} // namespace psx::switches
