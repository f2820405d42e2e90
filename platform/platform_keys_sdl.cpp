#include "platform/platform_keys.h"

#include <SDL.h>

namespace psx::platform {

int32_t keycode_from_name(const char* name) { return name ? SDL_GetKeyFromName(name) : 0; }

// SDL hands single characters back in one static buffer: copy before the next call.
std::string keycode_name(int32_t keycode) {
    const char* name = SDL_GetKeyName(keycode);
    return name ? std::string(name) : std::string();
}

std::string scancode_name(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? std::string(name) : std::string();
}

uint32_t mouse_button_mask() { return SDL_GetMouseState(nullptr, nullptr); }

static_assert(SDL_NUM_SCANCODES == kScancodeCount);
static_assert(KMOD_SHIFT == kModShift && KMOD_CTRL == kModCtrl && KMOD_ALT == kModAlt);

} // namespace psx::platform
