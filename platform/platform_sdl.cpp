/*
 * Starts and stops SDL's video and event subsystems, creates windows, and turns SDL's events,
 * clocks and display data into the platform's own types. video_start comes before windows and
 * events. Both poll_event and wait_event take one event from SDL's queue and pass it to
 * translate_event, which keeps the raw copy for last_taken_event and fills the neutral Event.
 * Window handles own their SDL window until window_destroy. Display and gamepad ids are SDL's plus
 * one, which leaves 0 free for "none".
 */
#include "platform/platform.h"

#include "platform/platform_imgui.h"
#include "platform/platform_mouse.h"
#include "platform/platform_switches.h"
#include "platform/sdl_window.h"

#include <string>

namespace psx::platform {

namespace {
// SDL2 numbers displays from 0; ours start at 1 so that 0 can mean "none" or "primary".
int to_index(int display_id) { return display_id <= 0 ? 0 : display_id - 1; }

DisplayMode from_sdl(const SDL_DisplayMode& m) { return DisplayMode{m.w, m.h, static_cast<double>(m.refresh_rate)}; }

bool start_subsystems() { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }
} // namespace

// SDL counts the starts of each subsystem, so this undoes one successful video_start; the
// subsystems end with the last one.
void video_stop() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

// Unlike video_stop this ignores the counts and ends all of SDL at once.
void quit_all() { SDL_Quit(); }

const char* last_error() { return SDL_GetError(); }

bool open_url(const char* url) { return url && *url && SDL_OpenURL(url) == 0; }

int runtime_version() {
    SDL_version v{};
    SDL_GetVersion(&v);
    // Minor and patch take three decimal digits each, so versions compare as plain numbers: major
    // 2, minor 3, patch 4 gives 2003004.
    return v.major * 1000000 + v.minor * 1000 + v.patch;
}

const char* runtime_revision() { return SDL_GetRevision(); }

Window* window_create(const char* title, int width, int height, bool hidden) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl =
        SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!sdl) return nullptr;
    return new Window{sdl};
}

// A request's x and y go to SDL unchanged, so the platform's two special positions must be the
// same numbers as SDL's.
static_assert(kWindowPosUndefined == SDL_WINDOWPOS_UNDEFINED && kWindowPosCentered == SDL_WINDOWPOS_CENTERED);

Window* window_create(const WindowRequest& request) {
    Uint32 flags = 0;
    if (request.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (request.opengl) flags |= SDL_WINDOW_OPENGL;
    if (request.vulkan) flags |= SDL_WINDOW_VULKAN;
    if (request.high_pixel_density) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (request.hidden) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl = SDL_CreateWindow(request.title ? request.title : "", request.x, request.y, request.width,
                                       request.height, flags);
    if (!sdl) return nullptr;
    return new Window{sdl};
}

bool window_hidden(const Window* window) {
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_HIDDEN) != 0;
}

bool set_hint(const char* name, const char* value, bool override_priority) {
    if (!name || !value) return false;
    // At normal priority an environment variable of the same name wins and the call returns false;
    // override priority beats the variable.
    return SDL_SetHintWithPriority(name, value, override_priority ? SDL_HINT_OVERRIDE : SDL_HINT_NORMAL) == SDL_TRUE;
}

bool video_running() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool video_start() {
    const char* chosen = psx::switches::kSdlVideoDriver.get();
    // With a driver named in the environment SDL picks it up itself, even one that the list below
    // would leave out.
    if (chosen && *chosen) return start_subsystems();
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        // These drivers put no window on a desktop. Left in the list, one of them could start when
        // the real ones fail, and the program would run unseen.
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Keeps SDL's order of preference: x11, wayland, offscreen, dummy becomes "x11,wayland".
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (drivers.empty()) {
        // SDL has not been asked to start anything yet, so last_error needs a text of its own.
        SDL_SetError("no video driver for a display");
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    const bool started = start_subsystems();
    // The list serves this one start; resetting the hint, whether the start worked or not, keeps
    // it from steering a later one.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

void window_destroy(Window* window) {
    if (!window) return;
    SDL_DestroyWindow(window->sdl);
    delete window;
}

// SDL numbers windows from 1, so 0 can stand for no window.
uint32_t window_id(const Window* window) { return window ? SDL_GetWindowID(window->sdl) : 0; }

bool window_size_pixels(const Window* window, int* width, int* height) {
    if (!window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool window_has_focus(const Window* window) {
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

const char* window_title(const Window* window) { return window ? SDL_GetWindowTitle(window->sdl) : ""; }

void window_set_title(Window* window, const char* title) {
    if (window) SDL_SetWindowTitle(window->sdl, title ? title : "");
}

int window_display_id(const Window* window) {
    if (!window) return 0;
    const int index = SDL_GetWindowDisplayIndex(window->sdl);
    // The reverse of to_index: SDL's display 0 becomes 1, and an error becomes 0. Passed back to
    // the display functions, that 0 selects the primary display.
    return index < 0 ? 0 : index + 1;
}

int display_count() {
    const int n = SDL_GetNumVideoDisplays();
    return n < 0 ? 0 : n;
}

bool display_current_mode(int display_id, DisplayMode* out) {
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(to_index(display_id), &mode) != 0) return false;
    if (out) *out = from_sdl(mode);
    return true;
}

std::vector<DisplayMode> display_modes(int display_id) {
    std::vector<DisplayMode> modes;
    const int index = to_index(display_id);
    // An error gives a negative count; the loop is then skipped and the list stays empty.
    const int n = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode mode{};
        // An unreadable mode is left out, so the list may be shorter than n and its positions need
        // not match SDL's mode indices.
        if (SDL_GetDisplayMode(index, i, &mode) == 0) modes.push_back(from_sdl(mode));
    }
    return modes;
}

uint64_t ticks_ms() { return SDL_GetTicks64(); }
uint64_t perf_counter() { return SDL_GetPerformanceCounter(); }
uint64_t perf_frequency() { return SDL_GetPerformanceFrequency(); }

// The array belongs to SDL, is indexed by scancode and must not be freed. It changes as events are
// pumped, so it is a live view and not a snapshot.
const uint8_t* keyboard_state(int* count) { return SDL_GetKeyboardState(count); }

uint16_t keyboard_modifiers() { return static_cast<uint16_t>(SDL_GetModState()); }

namespace {
// One copy per thread: last_taken_event returns what the calling thread translated last, and the
// next translation there overwrites it.
thread_local SDL_Event t_last_event{};
} // namespace

const SDL_Event& last_taken_event() { return t_last_event; }

bool wait_event(Event* out, int timeout_ms) {
    SDL_Event e;
    // SDL would take -1 as waiting without end; here a negative timeout checks once and returns.
    if (!SDL_WaitEventTimeout(&e, timeout_ms < 0 ? 0 : timeout_ms)) return false;
    translate_event(e, out);
    return true;
}

bool poll_event(Event* out) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    translate_event(e, out);
    return true;
}

// Also usable on an event obtained elsewhere. With a null out the side effects still happen: the
// raw copy is replaced, and a lost focus may end relative mouse mode.
void translate_event(const SDL_Event& e, Event* out) {
    // Stored before the switch, so event types without a neutral kind can still be inspected
    // through last_taken_event.
    t_last_event = e;
    Event ev;
    switch (e.type) {
        case SDL_QUIT: ev.kind = EventKind::Quit; break;
        case SDL_WINDOWEVENT:
            ev.window_id = e.window.windowID;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: ev.kind = EventKind::WindowClose; break;
                // SDL sends this for size changes made by the program as well as by the user; its
                // RESIZED event would miss the former.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    ev.kind = EventKind::WindowResized;
                    ev.width = e.window.data1;
                    ev.height = e.window.data2;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: ev.kind = EventKind::FocusGained; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    ev.kind = EventKind::FocusLost;
                    // Done during translation, so the pointer is released even if the caller
                    // ignores FocusLost. It has no effect unless this window holds relative mode.
                    relative_mouse_focus_lost(ev.window_id);
                    break;
                case SDL_WINDOWEVENT_HIDDEN: ev.kind = EventKind::WindowHidden; break;
                case SDL_WINDOWEVENT_MINIMIZED: ev.kind = EventKind::WindowMinimised; break;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: ev.kind = EventKind::WindowDisplayChanged; break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            ev.window_id = e.key.windowID;
            ev.key = e.key.keysym.sym;
            ev.scancode = e.key.keysym.scancode;
            ev.modifiers = e.key.keysym.mod;
            ev.repeat = e.key.repeat != 0;
            break;
        // Joystick ids are SDL2's plus one (platform_gamepad.h); the added event carries a
        // list position instead of an id.
        case SDL_CONTROLLERDEVICEADDED:
            ev.kind = EventKind::GamepadAdded;
            // The position is valid only for now, so it is exchanged for the lasting instance id.
            // If the device is already gone SDL answers -1, which becomes id 0.
            ev.gamepad_id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which) + 1;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            ev.kind = EventKind::GamepadRemoved;
            // Here, and in the button and axis events, which is already the instance id.
            ev.gamepad_id = e.cdevice.which + 1;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            ev.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? EventKind::GamepadButtonDown : EventKind::GamepadButtonUp;
            ev.gamepad_id = e.cbutton.which + 1;
            ev.button = e.cbutton.button;
            break;
        case SDL_MOUSEMOTION:
            ev.kind = EventKind::MouseMotion;
            ev.window_id = e.motion.windowID;
            ev.mouse_x = static_cast<float>(e.motion.x);
            ev.mouse_y = static_cast<float>(e.motion.y);
            ev.mouse_dx = static_cast<float>(e.motion.xrel);
            ev.mouse_dy = static_cast<float>(e.motion.yrel);
            ev.touch_mouse = e.motion.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_MOUSEWHEEL:
            ev.kind = EventKind::MouseWheel;
            ev.window_id = e.wheel.windowID;
            // A flipped wheel reports its values with the opposite sign. Negating them gives both
            // settings one direction: a flipped -1.5 is passed on as 1.5.
            ev.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
            ev.wheel_x = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseX : e.wheel.preciseX;
            ev.touch_mouse = e.wheel.which == SDL_TOUCH_MOUSEID;
            ev.mouse_x = static_cast<float>(e.wheel.mouseX);
            ev.mouse_y = static_cast<float>(e.wheel.mouseY);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseButtonDown : EventKind::MouseButtonUp;
            ev.window_id = e.button.windowID;
            ev.button = e.button.button;
            ev.mouse_x = static_cast<float>(e.button.x);
            ev.mouse_y = static_cast<float>(e.button.y);
            ev.touch_mouse = e.button.which == SDL_TOUCH_MOUSEID;
            break;
        case SDL_TEXTINPUT:
            ev.kind = EventKind::TextInput;
            ev.window_id = e.text.windowID;
            // Cuts a text that is too long for the field and still ends it with a zero byte.
            SDL_strlcpy(ev.text, e.text.text, sizeof ev.text);
            break;
        // Display events name no window, so window_id keeps its default.
        case SDL_DISPLAYEVENT: ev.kind = EventKind::WindowDisplayChanged; break;
        case SDL_CONTROLLERAXISMOTION:
            ev.kind = EventKind::GamepadAxisMotion;
            ev.gamepad_id = e.caxis.which + 1;
            ev.axis = e.caxis.axis;
            // SDL's raw reading, from -32768 to 32767, without a dead zone or scaling.
            ev.axis_value = e.caxis.value;
            break;
        // Other events still count as taken: they leave with the default kind and a valid time.
        default: break;
    }
    // SDL2 stamps events in 32-bit milliseconds; the clock is read after the event was
    // taken, so the widened stamp never lies ahead of ticks_ns().
    ev.time_ns = widen_stamp_ms(e.common.timestamp, SDL_GetTicks64()) * 1'000'000;
    if (out) *out = ev;
}

void pump_events() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_PumpEvents();
}

void discard_quit_events() {
    // Removes what is already queued; a quit request that SDL has not pumped yet can still turn up
    // afterwards.
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvent(SDL_QUIT);
}

bool warning_box(const char* title, const char* text) {
    // Blocks until the user closes the box. The null parent means it needs no window, so it can
    // report a failed start.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title ? title : "", text ? text : "", nullptr) == 0;
}

bool information_box(const char* title, const char* text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title ? title : "", text ? text : "", nullptr) == 0;
}

std::string base_path() {
    // SDL allocates this string for the caller, so it is copied first and then given back with
    // SDL_free.
    char* path = SDL_GetBasePath();
    if (!path) return {};
    std::string out(path);
    SDL_free(path);
    return out;
}

} // namespace psx::platform
