// A player's gamepad, plugged in before the game starts, with some buttons held down.
// Loaded into the program with LD_PRELOAD: each time the program has started its gamepad
// subsystem, the platform's software gamepad joins the joystick list with the buttons named
// in VDZ_HELD_PAD_BUTTONS (game controller button numbers, "6,8") held from then on. The
// program finds it as it finds any plugged-in gamepad.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform_gamepad.h"

namespace {

constexpr uint32_t kGameControllerSubsystem = 0x2000u;
int32_t s_pad = 0;

std::vector<int> held_buttons() {
    std::vector<int> out;
    const char* text = std::getenv("VDZ_HELD_PAD_BUTTONS");
    for (const char* p = text ? text : ""; *p;) {
        char* end = nullptr;
        const long button = std::strtol(p, &end, 10);
        if (end == p) break;
        out.push_back(static_cast<int>(button));
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

void plug_in_held_pad() {
    const std::vector<int> held = held_buttons();
    // Still there from an earlier start of the subsystem.
    if (s_pad && !held.empty() && psx::platform::virtual_gamepad_set_button(s_pad, held.front(), true)) return;
    s_pad = psx::platform::virtual_gamepad_attach({"Held Test Pad", 0x1234, 0x0077});
    if (!s_pad) return;
    for (int button : held) psx::platform::virtual_gamepad_set_button(s_pad, button, true);
}

} // namespace

// The program's own call, passed on; the pad is plugged in once the subsystem runs.
extern "C" int SDL_InitSubSystem(uint32_t flags) {
    using Init = int (*)(uint32_t);
    const auto next = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int result = next ? next(flags) : -1;
    if (result == 0 && (flags & kGameControllerSubsystem)) plug_in_held_pad();
    return result;
}
