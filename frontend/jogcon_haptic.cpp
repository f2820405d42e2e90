#include "frontend/jogcon_haptic.h"

namespace psx::frontend {

bool psx_jogcon_haptic_open(JogconHaptic*, platform::Gamepad*) { return false; }

void psx_jogcon_haptic_close(JogconHaptic* haptic) {
    if (!haptic) return;
    *haptic = JogconHaptic{};
}

JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic) {
    JogconFfbBackend backend;
    backend.context = haptic;
    return backend;
}

} // namespace psx::frontend
