/*
 * Turns the host pointer into mouse or GunCon input for serial port index 0. Both samplers share
 * one state record: the mouse path first settles relative mode, then sends scaled motion, while
 * the GunCon path first settles the cursor, then maps the pointer through the fitted picture into
 * the GPU's display range. Relative mode rules out aiming, so a captured mouse makes the gun
 * report no light. Window, pointer and GPU access goes through a replaceable table of functions.
 */
#include "frontend/input/pads/pad_sampling_pointer.h"

#include <algorithm>
#include <cmath>

#include "devices/sio/sio.h"
#include "frontend/host_hooks.h"
#include "frontend/menus/host_menus.h"
#include "frontend/session/host_window.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform_keys.h"
#include "platform/platform_pointer.h"
#include "platform/platform_window.h"
#include "gpu/display_state.h"
#include "gpu/video_timing.h"
#include "savestate/rewind/rewind.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

// The serial port keeps at most this much motion per read.
constexpr double kMotionLimit = 1024.0;
constexpr uint32_t kLeftButton = 1u << 0, kRightButton = 1u << 2;
constexpr uint16_t kReleased = 0xFFFF;
constexpr uint16_t kNoLightX = 1, kNoLightY = 10;

// The values are the key indices psx_keybinds_guncon_held takes, so they cannot be renumbered here
// alone.
enum GunconKey { kTrigger = 0, kKeyA = 1, kKeyB = 2, kNoLight = 3, kOffscreenShot = 4 };

// The GunCon's dot clock against the console's horizontal ranges (NTSC, PAL), the first
// and past-the-last visible lines, and the default ranges when the GPU reports none.
constexpr double kDotClockNtsc = 53.693175, kDotClockPal = 53.203425;
constexpr uint32_t kDefaultX1Ntsc = 600, kDefaultX2Ntsc = 3160, kDefaultX1Pal = 624, kDefaultX2Pal = 3184;
constexpr int kFirstLineNtsc = 16, kFirstLinePal = 20, kLastLineNtsc = 256, kLastLinePal = 308;
constexpr int kLinesNtsc = 240, kLinesPal = 288;

struct PointerState {
    double remainder_x = 0, remainder_y = 0;
    bool relative = false;  // what relative mode was last set to
    bool aim_hidden = true; // the default cursor is up
};
PointerState s_ptr;

bool platform_window_size(int* w, int* h) { return platform::window_size(host_window(), w, h); }
bool platform_window_focused() {
    platform::Window* w = host_window();
    return w && platform::window_has_focus(w);
}
// Whether relative mode is on afterwards.
bool platform_set_relative(bool on) {
    // The request may not take effect, so the state is read back instead of assuming it equals the
    // argument.
    platform::relative_mouse_set(host_window(), on);
    return platform::relative_mouse_active();
}
void gpu_ranges(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2) {
    uint32_t hres1 = 0, hres2 = 0;
    gpu_get_crtc_debug(x1, x2, y1, y2, &hres1, &hres2);
}

const PointerNeighbours kRealNeighbours{
    host_window,
    platform_window_size,
    platform_window_focused,
    platform_set_relative,
    platform::relative_mouse_motion,
    platform::mouse_position,
    platform::cursor_set_crosshair,
    gpu_ranges,
    psx_video_timing_is_pal,
};
// A writable copy, so that a test can replace single entries and the reset can still restore the
// constant table.
PointerNeighbours s_n = kRealNeighbours;

// One axis of motion: scaled, clamped to what the port keeps before the integer
// conversion (large products would not fit an int), the fraction carried to the next read.
int take_motion(double scaled, double& remainder) {
    // With sensitivity 0.5 and two reads of 3, the first gives 1.5, returns 1 and keeps 0.5; the
    // second gives 2.0 and returns 2. Truncation goes toward zero, so -1.5 returns -1 and keeps
    // -0.5. Motion cut off by the clamp is dropped, not carried.
    double f = scaled + remainder;
    // A NaN would pass through the clamp and then stay in the remainder, spoiling each later read.
    if (!std::isfinite(f)) f = 0;
    f = std::clamp(f, -kMotionLimit, kMotionLimit);
    const double whole = std::trunc(f);
    remainder = f - whole;
    return static_cast<int>(whole);
}

int round_half_away(double v) { return static_cast<int>(std::lround(v)); }

struct Picture {
    int x = 0, y = 0, w = 0, h = 0;
};

// Integer fit: a 1920x1080 window at 4:3 would need 1440 lines, so the height decides and the
// picture is 1440x1080 at x 240, y 0. A window of zero size gives an empty picture, which the
// caller has to reject before dividing by it.
Picture picture_in(int width, int height) {
    int a = mod_presentation().aspect_w, b = mod_presentation().aspect_h;
    if (a < 1 || b < 1) a = 4, b = 3;
    Picture p;
    const int h = b * width / a;
    if (height >= h) {
        p.w = width;
        p.h = h;
    } else {
        p.w = a * height / b;
        p.h = height;
    }
    p.x = (width - p.w) / 2;
    p.y = (height - p.h) / 2;
    return p;
}

// Takes a position of 0 to 1 across the picture. With the default NTSC range, nx 0.5 is GPU clock
// 1880, times 8 over 53.693175 is 280, less 11 is 269. The clamp before the subtraction keeps x
// within 2 to 65535, so it fits the word and a hit can never carry the no-light x of 1.
void guncon_aim(double nx, double ny, uint16_t* x, uint16_t* y) {
    const bool pal = s_n.video_is_pal() != 0;
    uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    s_n.crtc_ranges(&x1, &x2, &y1, &y2);
    if (x2 <= x1) {
        x1 = pal ? kDefaultX1Pal : kDefaultX1Ntsc;
        x2 = pal ? kDefaultX2Pal : kDefaultX2Ntsc;
    }
    const double clock = pal ? kDotClockPal : kDotClockNtsc;
    const double dots = (nx * (static_cast<double>(x2) - x1) + x1) * 8.0 / clock;
    *x = static_cast<uint16_t>(std::clamp(round_half_away(dots), 13, 65546) - 11);

    const int first = pal ? kFirstLinePal : kFirstLineNtsc;
    const int last = pal ? kLastLinePal : kLastLineNtsc;
    int span = 0;
    if (y2 > y1) {
        const int top = std::max(static_cast<int>(y1), first);
        const int bottom = std::min(std::max(static_cast<int>(y2), first), last);
        span = std::max(bottom - top, 0);
    }
    // An empty vertical range falls back to the standard's first line and line count. The cap of
    // lines - 1 matters at ny = 1: for NTSC that gives 16 + 239 = 255, not 256.
    int top = first, lines = pal ? kLinesPal : kLinesNtsc;
    if (span > 0) top = static_cast<int>(y1), lines = span;
    *y = static_cast<uint16_t>(top + std::min(static_cast<int>(ny * lines), lines - 1));
}

bool guncon_key(const uint8_t* keys, int key) { return psx_keybinds_guncon_held(keys, key); }

} // namespace

void mouse_capture_sync() {
    const bool headless = psx::startup::session_values().headless;
    if (headless || g_player.device != kDeviceMouse) {
        // The device changed or the session is headless: a capture still held is let go, otherwise
        // nothing is called.
        if (s_ptr.relative) s_ptr.relative = s_n.set_relative(false);
        return;
    }
    const bool wanted = !savestate_menu_is_open() && !psx_host_ui_capture_active() && !psx_rewind_is_open() &&
                        psx::startup::session_values().mouse_capture && s_n.window_focused();
    // Stores what the platform reports, not what was wanted, so a refused change still differs and
    // is tried again on the next call.
    if (wanted != s_ptr.relative && s_n.window()) s_ptr.relative = s_n.set_relative(wanted);
}

void mouse_capture_toggle() {
    bool& capture = psx::startup::session_values().mouse_capture;
    capture = !capture;
    mouse_capture_sync();
}

void sample_ps1_mouse() {
    // Must come first: focus loss or an opened menu has to end the capture before this read's
    // motion is judged.
    mouse_capture_sync();
    float dx = 0, dy = 0;
    const uint32_t buttons = s_n.relative_motion(&dx, &dy);
    if (!s_ptr.relative) {
        // Without capture nothing may linger: a kept fraction would leak into the next capture,
        // and a button held at release would stay down for the game.
        s_ptr.remainder_x = s_ptr.remainder_y = 0;
        sio_mouse_clear_motion(0);
        sio_set_mouse_buttons(0, 0, 0);
        return;
    }
    const double s = psx::startup::session_values().mouse_sensitivity;
    const int ix = take_motion(s * dx, s_ptr.remainder_x);
    const int iy = take_motion(s * dy, s_ptr.remainder_y);
    sio_mouse_add_motion(0, ix, iy);
    sio_set_mouse_buttons(0, (buttons & kLeftButton) ? 1 : 0, (buttons & kRightButton) ? 1 : 0);
}

void sample_guncon() {
    // The cursor is changed only when this value flips, and the initial true matches the default
    // cursor, so the first visible frame sets the crosshair.
    const bool hidden = savestate_menu_is_open() || psx_host_ui_capture_active() || psx_rewind_is_open() ||
                        !s_n.window_focused() || s_ptr.relative;
    if (hidden != s_ptr.aim_hidden) {
        s_ptr.aim_hidden = hidden;
        s_n.set_crosshair(!hidden);
    }
    if (hidden) {
        sio_set_guncon_state(0, kReleased, kNoLightX, kNoLightY);
        return;
    }
    float mx = 0, my = 0;
    s_n.position(&mx, &my);
    int count = 0;
    const uint8_t* keys = platform::keyboard_state(&count);
    uint16_t buttons = kReleased;
    const bool no_light = guncon_key(keys, kNoLight), offscreen = guncon_key(keys, kOffscreenShot);
    // Buttons are active low: the trigger alone turns 0xFFFF into 0xDFFF. The off-screen key also
    // pulls the trigger but reports no light, while the no-light key only removes the position.
    if (guncon_key(keys, kTrigger) || offscreen) buttons &= static_cast<uint16_t>(~0x2000u);
    if (guncon_key(keys, kKeyA)) buttons &= static_cast<uint16_t>(~0x0008u);
    if (guncon_key(keys, kKeyB)) buttons &= static_cast<uint16_t>(~0x4000u);

    int width = 0, height = 0;
    s_n.window_size(&width, &height);
    const Picture pic = picture_in(width, height);
    uint16_t x = kNoLightX, y = kNoLightY;
    if (pic.w > 0 && pic.h > 0 && !no_light && !offscreen) {
        // In the 1920x1080 example a pointer at x 960 gives (960 - 240) / 1440 = 0.5; one at x 100
        // is negative, lies in the side bar and keeps the no-light position.
        const double nx = (mx - pic.x) / pic.w;
        const double ny = (my - pic.y) / pic.h;
        if (nx >= 0 && nx <= 1 && ny >= 0 && ny <= 1) guncon_aim(nx, ny, &x, &y);
    }
    sio_set_guncon_state(0, buttons, x, y);
}

PointerNeighbours& pointer_neighbours() { return s_n; }

void pointer_sampling_reset() {
    // Only the records are reset; no platform call is made, so an actual relative mode or
    // crosshair stays as it was.
    s_ptr = PointerState{};
    s_n = kRealNeighbours;
}

} // namespace psx::frontend
