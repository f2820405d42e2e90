/*
 * Thin wrappers over SDL's text input and delay, plus push_event, which translates an Event into
 * the matching SDL event and puts it on SDL's queue. The event then comes out with the real ones,
 * in queue order.
 */
#include "platform/platform_events.h"

#include "platform/sdl_window.h"

namespace psx::platform {

void text_input_start() { SDL_StartTextInput(); }
void text_input_stop() { SDL_StopTextInput(); }
bool text_input_active() { return SDL_IsTextInputActive() == SDL_TRUE; }

void delay_ms(uint32_t ms) { SDL_Delay(ms); }

bool push_event(const Event& event) {
    // Zeroed first, so fields that a kind does not fill in, such as the timestamp, do not hold
    // stray values.
    SDL_Event e{};
    switch (event.kind) {
        case EventKind::Quit: e.type = SDL_QUIT; break;
        case EventKind::KeyDown:
        case EventKind::KeyUp:
            e.type = event.kind == EventKind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = event.kind == EventKind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.windowID = event.window_id;
            e.key.repeat = event.repeat ? 1 : 0;
            e.key.keysym.sym = event.key;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(event.scancode);
            e.key.keysym.mod = event.modifiers;
            break;
        case EventKind::TextInput:
            e.type = SDL_TEXTINPUT;
            e.text.windowID = event.window_id;
            // Copies at most the destination's size and always ends the text with a zero.
            SDL_strlcpy(e.text.text, event.text, sizeof e.text.text);
            break;
        // Joystick ids are SDL2's plus one (platform_gamepad.h).
        case EventKind::GamepadAdded:
            e.type = SDL_CONTROLLERDEVICEADDED;
            e.cdevice.which = event.gamepad_id - 1;
            break;
        case EventKind::GamepadRemoved:
            e.type = SDL_CONTROLLERDEVICEREMOVED;
            e.cdevice.which = event.gamepad_id - 1;
            break;
        default: return false;
    }
    // SDL answers 1 when queued, 0 when an event filter dropped it and a negative number on error;
    // only 1 counts as success.
    return SDL_PushEvent(&e) == 1;
}

} // namespace psx::platform
