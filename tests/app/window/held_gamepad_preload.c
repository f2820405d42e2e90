/* A player's gamepad, plugged in before the game starts, with some buttons held down.
 * Loaded into the program with LD_PRELOAD: once the program has started SDL's joystick
 * subsystem, an SDL virtual game controller is attached and the buttons named in
 * VDZ_HELD_PAD_BUTTONS (SDL game controller button numbers, "0,1") are held from then on.
 * The program finds it as it finds any gamepad. */
#define _GNU_SOURCE
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static const char kPadName[] = "Held Test Pad";

static int pad_present(void) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        if (name && strcmp(name, kPadName) == 0) return 1;
    }
    return 0;
}

static void attach_held_pad(void) {
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) || pad_present()) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = kPadName;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return;
    /* Kept open for the process: the held state lives with the open joystick. */
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    if (!pad) return;
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    const char* held = getenv("VDZ_HELD_PAD_BUTTONS");
    for (const char* p = held ? held : ""; *p;) {
        char* end = NULL;
        const long button = strtol(p, &end, 10);
        if (end == p) break;
        if (button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX) SDL_JoystickSetVirtualButton(pad, (int)button, SDL_PRESSED);
        p = *end == ',' ? end + 1 : end;
    }
    SDL_JoystickUpdate();
}

int SDL_InitSubSystem(Uint32 flags) {
    int (*next)(Uint32) = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_InitSubSystem");
    const int result = next ? next(flags) : -1;
    if (result == 0) attach_held_pad();
    return result;
}

int SDL_Init(Uint32 flags) {
    int (*next)(Uint32) = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_Init");
    const int result = next ? next(flags) : -1;
    if (result == 0) attach_held_pad();
    return result;
}
