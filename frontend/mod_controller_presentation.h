// What mods may say about how port 1's controller presents itself: a presentation policy
// (initial mode, analog capability, a mode callback) and a mode override. Until the
// mod-facing setters exist neither is ever installed.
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

} // namespace psx::frontend
