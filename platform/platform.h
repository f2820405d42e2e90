// The host platform as the front end sees it: video start, one window and the display it
// sits on, time, the keyboard and an event pump. The only code that talks to SDL; nothing
// above it includes an SDL header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psx::platform {

// Starts the video and event subsystems on a driver that shows windows on a display;
// the off-screen ones (offscreen, dummy, evdev) only when SDL_VIDEODRIVER names them, so
// that without a display the start fails rather than drawing unseen. False (with
// last_error) when no driver could start.
bool video_start();
void video_stop();
// Ends every platform subsystem the process started (the last call of a run).
void quit_all();
const char* last_error();
// Hands a URL to the desktop (a file:// URL opens the folder in the file manager); false on failure.
bool open_url(const char* url);
// The platform library's version as major * 1,000,000 + minor * 1,000 + patch, and its
// source revision text.
int runtime_version();
const char* runtime_revision();

struct Window;

// A window of the given size in screen coordinates; null (with last_error) on failure.
Window* window_create(const char* title, int width, int height, bool hidden);
void window_destroy(Window* window);
// The platform's id of the window (what events carry).
uint32_t window_id(const Window* window);
// Size of the drawable area in pixels; false without a window.
bool window_size_pixels(const Window* window, int* width, int* height);
bool window_has_focus(const Window* window);
// The title bar's text; empty without a window.
const char* window_title(const Window* window);
void window_set_title(Window* window, const char* title);

// Displays are numbered from 1; 0 stands for "no display" in answers and for the primary
// display in questions.
int window_display_id(const Window* window);
int display_count();

struct DisplayMode {
    int width = 0;
    int height = 0;
    double refresh_hz = 0; // 0 when the driver does not know
};

// The display's current mode; false for an unknown display.
bool display_current_mode(int display_id, DisplayMode* out);
// Every fullscreen mode the display offers, as the driver lists them.
std::vector<DisplayMode> display_modes(int display_id);

// Milliseconds since the platform started, and the high-resolution counter.
uint64_t ticks_ms();
uint64_t perf_counter();
uint64_t perf_frequency();

// The keyboard's key states by scan code (1 = down), valid until the next pump; count
// receives the table's length.
const uint8_t* keyboard_state(int* count);
// The modifier keys held now (the key events' modifier bits).
uint16_t keyboard_modifiers();

enum class EventKind : uint8_t {
    Other,
    Quit,
    WindowClose,
    WindowResized,
    FocusGained,
    FocusLost,
    KeyDown,
    KeyUp,
    GamepadAdded, // gamepad_id: the new joystick's id (platform_gamepad.h)
    GamepadRemoved,
    GamepadButtonDown,
    GamepadButtonUp,
    MouseMotion,
    MouseWheel,
    MouseButtonDown,
    MouseButtonUp,
    WindowHidden,
    WindowMinimised,
    TextInput,            // text: the typed UTF-8 text (platform_events.h starts and stops it)
    GamepadAxisMotion,    // gamepad_id, axis, axis_value
    WindowDisplayChanged, // the window moved to another display, or a display changed
};

struct Event {
    EventKind kind = EventKind::Other;
    uint32_t window_id = 0;
    int32_t key = 0;      // key code (layout dependent)
    int32_t scancode = 0; // physical key
    uint16_t modifiers = 0;
    bool repeat = false;
    int32_t width = 0; // WindowResized: new size
    int32_t height = 0;
    int32_t gamepad_id = 0; // gamepad events: the joystick's id (1 or more)
    int32_t button = 0;     // gamepad and mouse buttons (mouse: 1 left, 2 middle, 3 right)
    float mouse_x = 0;      // mouse events: position in the window
    float mouse_y = 0;
    float mouse_dx = 0; // MouseMotion: relative motion
    float mouse_dy = 0;
    float wheel = 0; // MouseWheel: vertical amount, positive away from the player
    // Every event: when it happened, in nanoseconds on the ticks_ns() clock
    // (platform_mouse.h), never later than the clock read after it was taken.
    uint64_t time_ns = 0;
    bool touch_mouse = false; // mouse events made up from a touch screen, not a mouse
    float wheel_x = 0;        // MouseWheel: horizontal amount, positive to the right
    int32_t axis = 0;         // GamepadAxisMotion: the axis number (platform_gamepad.h)
    int16_t axis_value = 0;   // GamepadAxisMotion: -32768..32767
    char text[32] = {};       // TextInput: UTF-8, zero-terminated
};

// Takes the next queued event; false when the queue is empty.
bool poll_event(Event* out);
// Brings the event queue and the input devices' state up to date without taking events.
void pump_events();
// Drops the queued quit requests, leaving every other event queued.
void discard_quit_events();

// A modal warning box with one button; returns once the player closes it. False when no
// box could be shown (no display, no driver).
bool warning_box(const char* title, const char* text);
// The same with the information icon.
bool information_box(const char* title, const char* text);

// A configuration hint for the platform's subsystems, by the platform's own name; with
// override, it wins over a value the environment gives. False when refused.
bool set_hint(const char* name, const char* value, bool override_priority);
// Whether video_start has brought the video subsystem up and it still runs.
bool video_running();

// Window positions a request may carry besides coordinates.
inline constexpr int kWindowPosUndefined = 0x1FFF0000;
inline constexpr int kWindowPosCentered = 0x2FFF0000;

struct WindowRequest {
    const char* title = "";
    int x = kWindowPosCentered;
    int y = kWindowPosCentered;
    int width = 640;
    int height = 480;
    bool resizable = true;
    bool opengl = false; // for an OpenGL context
    bool vulkan = false; // for a Vulkan surface
    bool high_pixel_density = false;
    bool hidden = false;
};
// A window as requested; null (with last_error) on failure.
Window* window_create(const WindowRequest& request);
// Whether the window system keeps the window hidden.
bool window_hidden(const Window* window);

// The folder of the running program as the platform sees it (ending in a separator);
// empty when unknown.
std::string base_path();

} // namespace psx::platform
