/*
 * Changes and queries the shape of a window and describes the displays around it. Most functions
 * check for a null window, call SDL and convert the result. Fullscreen is the involved part: on
 * X11 without a capable window manager the window is stretched over its display by hand instead,
 * and the Window remembers its former geometry and border in covering, covered and
 * covered_bordered. window_set_fullscreen is the way in and out of both methods, so that state
 * stays in step with what is on screen.
 */
#include "platform/platform_window.h"

#include <cmath>

#include "platform/sdl_window.h"

#include <SDL_syswm.h>
#if VDZ_PLATFORM_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace psx::platform {

namespace {
// Ids 0 and 1 both select SDL's display 0, and id 2 selects display 1.
int to_index(int display_id) { return display_id <= 0 ? 0 : display_id - 1; }

Uint32 flags_of(const Window* window) { return window ? SDL_GetWindowFlags(window->sdl) : 0; }

Rect from_sdl(const SDL_Rect& r) { return Rect{r.x, r.y, r.w, r.h}; }

SDL_DisplayMode to_sdl(const DisplayMode& m) {
    SDL_DisplayMode mode{};
    mode.w = m.width;
    mode.h = m.height;
    // SDL2 knows whole hertz only: a wish for 59.94 is passed on as 60.
    mode.refresh_rate = static_cast<int>(std::lround(m.refresh_hz));
    return mode;
}
} // namespace

bool window_position(const Window* window, int* x, int* y) {
    if (!window) return false;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    if (x) *x = wx;
    if (y) *y = wy;
    return true;
}

bool window_size(const Window* window, int* width, int* height) {
    if (!window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

void window_set_position(Window* window, int x, int y) {
    if (window) SDL_SetWindowPosition(window->sdl, x, y);
}

void window_set_size(Window* window, int width, int height) {
    if (window) SDL_SetWindowSize(window->sdl, width, height);
}

bool window_maximised(const Window* window) { return (flags_of(window) & SDL_WINDOW_MAXIMIZED) != 0; }
// This looks for the absence of a flag, so it needs its own null check: flags_of gives 0 for no
// window, which would read as bordered.
bool window_bordered(const Window* window) { return window && (flags_of(window) & SDL_WINDOW_BORDERLESS) == 0; }
bool window_resizable(const Window* window) { return (flags_of(window) & SDL_WINDOW_RESIZABLE) != 0; }

void window_maximise(Window* window) {
    if (window) SDL_MaximizeWindow(window->sdl);
}

void window_restore(Window* window) {
    if (window) SDL_RestoreWindow(window->sdl);
}

void window_set_bordered(Window* window, bool bordered) {
    if (window) SDL_SetWindowBordered(window->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

void window_set_resizable(Window* window, bool resizable) {
    if (window) SDL_SetWindowResizable(window->sdl, resizable ? SDL_TRUE : SDL_FALSE);
}

void window_sync(Window* window) {
    if (!window) return;
    // SDL2 has no explicit sync: pumping makes the X11 driver flush its requests and take
    // in the configure notifications that followed.
    SDL_PumpEvents();
    SDL_PumpEvents();
}

bool cursor_visible() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

void cursor_show(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

namespace {
// Whether a window manager runs that takes fullscreen requests. SDL asks for fullscreen on
// X11 through the manager; with none the server keeps the window as it was while SDL takes
// it for display-sized, and its picture is then drawn for a size the window does not have.
bool manager_takes_fullscreen(Window* window) {
#if VDZ_PLATFORM_X11
    SDL_SysWMinfo info;
    // SDL compares this version with its own before filling the structure, so it must be set
    // before the query.
    SDL_VERSION(&info.version);
    // When SDL cannot tell, or runs on another window system, the normal fullscreen path is kept.
    if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    ::Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    // The manager's check window names itself (EWMH); a stale property after a manager
    // ended names a window that is gone or does not.
    auto checked = [&](::Window on, ::Window* out) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        // Success alone proves little: a missing property also returns it, with type None. Type,
        // format and count together make sure that exactly one window id came back.
        const bool ok = XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                                           &data) == Success &&
                        type == XA_WINDOW && format == 32 && count == 1 && data;
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits. A Window is an
        // unsigned long, so the cast reads one whole item.
        if (ok) *out = *reinterpret_cast<::Window*>(data);
        // Xlib may allocate data even when the checks fail, so it is freed in either case.
        if (data) XFree(data);
        return ok;
    };
    // A request on a window that is gone must not end the program.
    XErrorHandler before = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    ::Window manager = 0, again = 0;
    // The root window must name a check window, and that window must name itself. If the root says
    // 5 and window 5 also says 5, a manager is running; an error or any other number means none.
    const bool found = checked(DefaultRootWindow(display), &manager) && checked(manager, &again) && again == manager;
    // Errors still on their way must arrive while the silent handler is installed. The handler
    // applies to the whole process, so the previous one is put back right after.
    XSync(display, False);
    XSetErrorHandler(before);
    return found;
#else
    (void)window;
    return true;
#endif
}

// Without a manager the window itself covers its display, borderless, as the server carries
// out moves and resizes at once; what it was is kept to put back.
bool cover_display(Window* window) {
    SDL_Rect bounds{};
    const int index = SDL_GetWindowDisplayIndex(window->sdl);
    // If SDL cannot tell which display the window is on, the first one is covered.
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return false;
    // Only the first call records the old state. Going from Desktop to Exclusive covers the window
    // again, and saving then would replace the real geometry with the display-sized one.
    if (!window->covering) {
        SDL_GetWindowPosition(window->sdl, &window->covered.x, &window->covered.y);
        SDL_GetWindowSize(window->sdl, &window->covered.w, &window->covered.h);
        window->covered_bordered = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_BORDERLESS) == 0;
    }
    window->covering = true;
    SDL_SetWindowBordered(window->sdl, SDL_FALSE);
    SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
    SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
    SDL_RaiseWindow(window->sdl);
    return true;
}

void uncover_display(Window* window) {
    // Does nothing for a window that is not covering, so callers need not check first.
    if (!window->covering) return;
    window->covering = false;
    SDL_SetWindowBordered(window->sdl, window->covered_bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window->sdl, window->covered.w, window->covered.h);
    SDL_SetWindowPosition(window->sdl, window->covered.x, window->covered.y);
}
} // namespace

bool window_set_fullscreen(Window* window, Fullscreen kind) {
    if (!window) return false;
    if (kind == Fullscreen::Off) {
        // Either method may be in force, so both are undone; the result speaks for SDL's part
        // only.
        const bool ok = SDL_SetWindowFullscreen(window->sdl, 0) == 0;
        uncover_display(window);
        return ok;
    }
    if (!manager_takes_fullscreen(window)) {
        // A window SDL already holds fullscreen would keep its display-sized idea of itself.
        if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0) SDL_SetWindowFullscreen(window->sdl, 0);
        // Desktop and Exclusive come out the same here: the window fills the display and the
        // display's mode is not changed.
        return cover_display(window);
    }
    // A manager may have started since the window was covered. The old shape goes back first, so
    // SDL enters fullscreen from the window's own geometry and can return to it.
    uncover_display(window);
    const Uint32 flags = kind == Fullscreen::Desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    return SDL_SetWindowFullscreen(window->sdl, flags) == 0;
}

bool window_set_display_mode(Window* window, const DisplayMode* mode) {
    if (!window) return false;
    // With null, SDL falls back to the window's size and the desktop's refresh rate.
    if (!mode) return SDL_SetWindowDisplayMode(window->sdl, nullptr) == 0;
    const SDL_DisplayMode want = to_sdl(*mode);
    return SDL_SetWindowDisplayMode(window->sdl, &want) == 0;
}

bool display_bounds(int display_id, Rect* out) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(to_index(display_id), &r) != 0) return false;
    if (out) *out = from_sdl(r);
    return true;
}

bool display_usable_bounds(int display_id, Rect* out) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(to_index(display_id), &r) != 0) return false;
    if (out) *out = from_sdl(r);
    return true;
}

bool display_desktop_mode(int display_id, DisplayMode* out) {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(to_index(display_id), &mode) != 0) return false;
    if (out) *out = DisplayMode{mode.w, mode.h, static_cast<double>(mode.refresh_rate)};
    return true;
}

bool display_closest_mode(int display_id, const DisplayMode& wish, DisplayMode* out) {
    const SDL_DisplayMode want = to_sdl(wish);
    SDL_DisplayMode got{};
    // SDL returns null when no mode is large enough for the wish.
    if (!SDL_GetClosestDisplayMode(to_index(display_id), &want, &got)) return false;
    if (out) *out = DisplayMode{got.w, got.h, static_cast<double>(got.refresh_rate)};
    return true;
}

double window_pixel_density(const Window* window) {
    if (!window) return 1.0;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    SDL_GetWindowSizeInPixels(window->sdl, &pw, &ph);
    // Also keeps the division from dividing by zero. Width alone decides: 1280 points drawn with
    // 2560 pixels give 2.0.
    if (w <= 0 || pw <= 0) return 1.0;
    return static_cast<double>(pw) / static_cast<double>(w);
}

double window_display_scale(const Window* window) {
    if (!window) return 1.0;
    const double ratio = window_pixel_density(window);
    // A ratio above 1 already holds the scale; the DPI is consulted only where points and pixels
    // are the same.
    if (ratio > 1.0) return ratio;
    float hdpi = 0;
    // A failed display lookup passes a negative index, which makes this call fail too and gives 1.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window->sdl), nullptr, &hdpi, nullptr) != 0 || hdpi <= 0)
        return 1.0;
    // Servers report odd DPIs (Xvfb, projectors): only whole quarter steps count as a scale.
    const double quarters = std::floor(hdpi / 96.0 * 4.0 + 0.5) / 4.0;
    // 144 DPI gives 1.5 and 100 DPI rounds to 1.0; 72 DPI gives 0.75, which is raised to 1, so the
    // result never shrinks anything.
    return quarters > 1.0 ? quarters : 1.0;
}

bool window_borders(const Window* window, int* top, int* left, int* bottom, int* right) {
    int t = 0, l = 0, b = 0, r = 0;
    const bool ok = window && SDL_GetWindowBordersSize(window->sdl, &t, &l, &b, &r) == 0;
    // SDL may have written some of the values before failing, so all four are cleared.
    if (!ok) t = l = b = r = 0;
    if (top) *top = t;
    if (left) *left = l;
    if (bottom) *bottom = b;
    if (right) *right = r;
    return ok;
}

void mouse_warp_in_window(Window* window, float x, float y) {
    // SDL2 takes whole coordinates; halves round away from zero, so 10.5 becomes 11.
    if (window) SDL_WarpMouseInWindow(window->sdl, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

void gl_set_depth_bits(int bits) { SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits); }

// SDL reads these values when it creates the OpenGL window and context, so they and
// gl_set_depth_bits have to be set before both; an existing context does not change.
void gl_set_context_attributes(int major, int minor, bool core_profile, bool double_buffer, int stencil_bits) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        core_profile ? SDL_GL_CONTEXT_PROFILE_CORE : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, double_buffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
}

bool window_set_icon_rgba(Window* window, const uint8_t* rgba, int width, int height) {
    if (!window || !rgba || width <= 0 || height <= 0) return false;
    // The format names a 32-bit word from its high byte down, so on a little-endian machine
    // ABGR8888 lies in memory as R, G, B, A. The surface borrows the caller's pixels without
    // copying; the const_cast only satisfies SDL's signature.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return false;
    SDL_SetWindowIcon(window->sdl, surface);
    // SDL has made its own copy for the icon by now, so neither the surface nor the caller's
    // pixels are needed any longer.
    SDL_FreeSurface(surface);
    return true;
}

} // namespace psx::platform
