/*
 * Keeps one policy and one mode override for port 0; other ports read as having neither.
 */
#include "frontend/input/mods/mod_controller_presentation.h"

namespace psx::frontend {

namespace {
struct ModControllerState {
    ControllerPresentationPolicy policy;
    bool policy_installed = false;
    int32_t mode_override = -1;
};
ModControllerState s_controller;
} // namespace

const ControllerPresentationPolicy* mod_controller_policy(int port) {
    // The pointer leads into the static record, so a later set or reset changes what its holder
    // sees.
    return port == 0 && s_controller.policy_installed ? &s_controller.policy : nullptr;
}

int32_t mod_controller_mode_override(int port) { return port == 0 ? s_controller.mode_override : -1; }

void mod_controller_set_mode_override(int port, int32_t mode) {
    if (port == 0) s_controller.mode_override = mode;
}

void mod_controller_set_policy(int port, const ControllerPresentationPolicy& policy) {
    if (port != 0) return;
    s_controller.policy = policy;
    // A policy without a callback counts as none: mod_controller_policy then returns null.
    s_controller.policy_installed = policy.resolve_mode != nullptr;
}

void mod_controller_presentation_reset() {
    s_controller = ModControllerState{};
    s_controller.policy.initial_mode = 1;
}

} // namespace psx::frontend
