// What mods may say about how port 1's controller presents itself: a presentation policy
// (initial mode, analog capability, a mode callback) and a mode override, both set through
// the mod-facing setters.
#pragma once

#include <cstdint>

namespace psx::frontend {

struct ControllerPresentationPolicy {
    uint32_t (*resolve_mode)(const void* query, void* user) = nullptr;
    void* user = nullptr;
    int32_t initial_mode = 2; // 1 analog, 2 digital
    bool analog_capable = false;
};

// The policy installed for a port (0 = port 1), or null.
const ControllerPresentationPolicy* mod_controller_policy(int port);
// The forced controller mode of a port, -1 when none.
int32_t mod_controller_mode_override(int port);
// Port 1 only; other ports are ignored.
void mod_controller_set_mode_override(int port, int32_t mode);
void mod_controller_set_policy(int port, const ControllerPresentationPolicy& policy);
// Session start: no policy, no override.
void mod_controller_presentation_reset();

} // namespace psx::frontend
