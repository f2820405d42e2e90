/*
 * Answers alike for every port, ignoring the number: no policy, no override.
 */
#include "frontend/mod_controller_presentation.h"

namespace psx::frontend {

const ControllerPresentationPolicy* mod_controller_policy(int) { return nullptr; }
int32_t mod_controller_mode_override(int) { return -1; }

} // namespace psx::frontend
