/*
 * Answers the platform layer's GL calls through a table of functions over EGL, with switches that
 * make chosen steps fail. install opens the display once and registers the table; contexts,
 * surfaces and lookups then share the file's static state until uninstall. The window has no
 * object behind it: its size lives in two variables, and window_surface rebuilds the pbuffer when
 * they change. Allocation faults work by handing out wrappers from proc_address, so they reach
 * only code that looked its entry points up there.
 */
#include "gl_egl_driver.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/platform_gl.h"

namespace egl_test {

namespace {

namespace pf = psx::platform;

EGLDisplay s_display = EGL_NO_DISPLAY;
std::string s_why;
std::set<std::string> s_hidden;
int s_fail_wider_than = 0;
bool s_fail_create = false;
bool s_fail_current = false;
int s_interval = 0;
int s_width = 640, s_height = 480;
// The simulated GL error waiting to be read by pending_get_error; a later one replaces it, since a
// single value is kept.
GLenum s_pending_error = GL_NO_ERROR;
// Only the address of this byte is used, as a non-null window handle; it must not be dereferenced
// as a Window.
char s_window_token;
// The window's back buffer: a pbuffer of the window's size, so framebuffer 0 exists.
EGLConfig s_config = nullptr;
EGLSurface s_surface = EGL_NO_SURFACE;
int s_surface_w = 0, s_surface_h = 0;
unsigned long long s_swaps = 0;

PFNGLTEXIMAGE2DPROC s_tex_image = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC s_rb_storage = nullptr;
PFNGLGETERRORPROC s_get_error = nullptr;

// The limit itself is allowed: with a limit of 1024, width 1024 reaches GL and 1025 only leaves
// GL_OUT_OF_MEMORY pending. Height is not checked, and the texture keeps whatever storage it had.
void APIENTRY failing_tex_image(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                                  GLenum format, GLenum type, const void* pixels) {
    if (s_fail_wider_than > 0 && w > s_fail_wider_than) {
        s_pending_error = GL_OUT_OF_MEMORY;
        return;
    }
    s_tex_image(target, level, internal, w, h, border, format, type, pixels);
}

void APIENTRY failing_rb_storage(GLenum target, GLenum internal, GLsizei w, GLsizei h) {
    if (s_fail_wider_than > 0 && w > s_fail_wider_than) {
        s_pending_error = GL_OUT_OF_MEMORY;
        return;
    }
    s_rb_storage(target, internal, w, h);
}

// Reports the simulated error once and before real ones, which stay queued in GL for the next
// call.
GLenum APIENTRY pending_get_error() {
    if (s_pending_error != GL_NO_ERROR) {
        const GLenum e = s_pending_error;
        s_pending_error = GL_NO_ERROR;
        return e;
    }
    return s_get_error();
}

// The pbuffer standing for the window at its current size; EGL_NO_SURFACE without a window
// or when the implementation has no pbuffers.
EGLSurface window_surface(pf::Window* window) {
    if (!window || !s_config) return EGL_NO_SURFACE;
    if (s_surface != EGL_NO_SURFACE && (s_surface_w != s_width || s_surface_h != s_height)) {
        // EGL puts off destroying a surface that is still current, so it is detached first while
        // the context stays current.
        if (eglGetCurrentSurface(EGL_DRAW) == s_surface)
            eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
        eglDestroySurface(s_display, s_surface);
        s_surface = EGL_NO_SURFACE;
    }
    if (s_surface == EGL_NO_SURFACE) {
        // EGL gets at least 1 x 1, but the size remembered below is the requested one. A 0 x 0
        // window therefore compares as unchanged on the next call and keeps its surface.
        const EGLint attributes[] = {EGL_WIDTH, s_width > 0 ? s_width : 1, EGL_HEIGHT, s_height > 0 ? s_height : 1,
                                     EGL_NONE};
        s_surface = eglCreatePbufferSurface(s_display, s_config, attributes);
        s_surface_w = s_width;
        s_surface_h = s_height;
    }
    return s_surface;
}

void* create_context(pf::Window* window, bool share) {
    if (s_fail_create) {
        s_why = "context creation refused";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Sharing is with whatever context is current on the calling thread, so the caller must have
    // the right one bound; with none bound the new context shares nothing.
    EGLContext shared = share ? eglGetCurrentContext() : EGL_NO_CONTEXT;
    // Created without a configuration, so the context can be bound with the pbuffer or with no
    // surface at all.
    EGLContext context = eglCreateContext(s_display, EGL_NO_CONFIG_KHR, shared, attributes);
    if (context == EGL_NO_CONTEXT) {
        char line[64];
        std::snprintf(line, sizeof line, "eglCreateContext failed (0x%X)", static_cast<unsigned>(eglGetError()));
        s_why = line;
        return nullptr;
    }
    // A successful creation leaves the new context current, replacing the caller's; if binding
    // fails the context is destroyed, so nothing is left to release.
    const EGLSurface surface = window_surface(window);
    if (!eglMakeCurrent(s_display, surface, surface, context)) {
        eglDestroyContext(s_display, context);
        s_why = "eglMakeCurrent failed";
        return nullptr;
    }
    return context;
}

void destroy_context(void* handle) {
    // A context current on this thread is released first, because EGL would otherwise keep it
    // alive until it stops being current.
    if (eglGetCurrentContext() == handle) eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s_display, static_cast<EGLContext>(handle));
}

bool make_current(pf::Window* window, void* handle) {
    // Only binding is refused; a null handle still releases the current context while the fault is
    // set.
    if (s_fail_current && handle) {
        s_why = "make-current refused";
        return false;
    }
    const EGLSurface surface = handle ? window_surface(window) : EGL_NO_SURFACE;
    return eglMakeCurrent(s_display, surface, surface, handle ? handle : EGL_NO_CONTEXT) == EGL_TRUE;
}

void* current_context() {
    EGLContext c = eglGetCurrentContext();
    return c == EGL_NO_CONTEXT ? nullptr : c;
}

// Counts the call even without a window or context. No buffers are exchanged, so apart from a
// resize the drawn pixels stay readable in framebuffer 0.
void swap(pf::Window* window) {
    ++s_swaps;
    // A resized window gets a back buffer of its new size (as a real window's drawable
    // follows it); its contents start undefined.
    if (window && current_context() && (s_surface_w != s_width || s_surface_h != s_height)) {
        const EGLSurface surface = window_surface(window);
        // window_surface detached the old surface, so the new one has to be bound to the same
        // context here.
        eglMakeCurrent(s_display, surface, surface, eglGetCurrentContext());
    }
    // Looked up through EGL directly, so hide_proc has no effect on it.
    auto flush = reinterpret_cast<PFNGLFLUSHPROC>(eglGetProcAddress("glFlush"));
    if (flush && current_context()) flush();
}

bool set_swap_interval(int interval) {
    // Like a driver without late-swap tearing: adaptive vsync is refused.
    if (!current_context() || interval < 0) return false;
    // The interval is only remembered for get_swap_interval; swaps are not paced by it.
    s_interval = interval;
    return true;
}

bool get_swap_interval(int* interval) {
    if (!current_context()) return false;
    *interval = s_interval;
    return true;
}

void drawable_size(pf::Window* window, int* width, int* height) {
    if (width) *width = window ? s_width : 0;
    if (height) *height = window ? s_height : 0;
}

// Hidden names are tested first, so they win over the wrappers. Each wrapped lookup saves the real
// entry point before returning the wrapper, which needs it to forward calls. Pointers handed out
// earlier are not affected by later hiding.
void* proc_address(const char* name) {
    if (s_hidden.count(name)) return nullptr;
    void* p = reinterpret_cast<void*>(eglGetProcAddress(name));
    if (!p) return nullptr;
    if (!std::strcmp(name, "glTexImage2D")) {
        s_tex_image = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(p);
        return reinterpret_cast<void*>(&failing_tex_image);
    }
    if (!std::strcmp(name, "glRenderbufferStorage")) {
        s_rb_storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(p);
        return reinterpret_cast<void*>(&failing_rb_storage);
    }
    if (!std::strcmp(name, "glGetError")) {
        s_get_error = reinterpret_cast<PFNGLGETERRORPROC>(p);
        return reinterpret_cast<void*>(&pending_get_error);
    }
    return p;
}

// Holds the latest failure and is not cleared by a later success; the pointer lasts only until the
// text changes.
const char* error() { return s_why.c_str(); }

// The entries are positional and must keep the order of GlDriver's fields.
const pf::GlDriver kDriver{create_context,    destroy_context,   make_current,  current_context, swap,
                           set_swap_interval, get_swap_interval, drawable_size, proc_address,    error};

} // namespace

// A repeated call keeps the open display and only clears the faults and the interval before
// registering the driver again; the swap count carries on.
bool install() {
    if (s_display == EGL_NO_DISPLAY) {
        auto get_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get_display) {
            s_why = "no eglGetPlatformDisplayEXT";
            return false;
        }
        EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            s_why = "no surfaceless EGL display";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            s_why = "EGL has no desktop OpenGL";
            return false;
        }
        // Stored only after initialisation and API binding succeed, so a failed install is tried
        // from the start next time.
        s_display = display;
        const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                 EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                 EGL_NONE};
        EGLint found = 0;
        // Lacking a pbuffer configuration is not a failure: contexts are then bound without a
        // surface and has_back_buffer answers false.
        if (!eglChooseConfig(display, wanted, &s_config, 1, &found) || found < 1) s_config = nullptr;
    }
    reset_faults();
    s_interval = 0;
    pf::gl_set_driver(&kDriver);
    return true;
}

// The driver is unregistered before its display goes away. The context and surface are released
// ahead of eglTerminate, and clearing s_display makes the next install open the display again.
void uninstall() {
    pf::gl_set_driver(nullptr);
    if (s_display != EGL_NO_DISPLAY) {
        eglMakeCurrent(s_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s_surface != EGL_NO_SURFACE) eglDestroySurface(s_display, s_surface);
        s_surface = EGL_NO_SURFACE;
        s_surface_w = s_surface_h = 0;
        s_config = nullptr;
        eglTerminate(s_display);
        s_display = EGL_NO_DISPLAY;
    }
}

const std::string& why() { return s_why; }

// Returns the same token for every size, so there is one window at a time; no EGL call happens
// here.
pf::Window* window(int width, int height) {
    s_width = width;
    s_height = height;
    return reinterpret_cast<pf::Window*>(&s_window_token);
}

unsigned long long swaps() { return s_swaps; }
bool has_back_buffer() { return s_config != nullptr; }

void hide_proc(const char* name) { s_hidden.insert(name); }

void fail_allocations_wider_than(int width) { s_fail_wider_than = width; }

// Also drops a simulated error nobody has read, so it cannot surface in the next test.
void reset_faults() {
    s_hidden.clear();
    s_fail_wider_than = 0;
    s_fail_create = false;
    s_fail_current = false;
    s_pending_error = GL_NO_ERROR;
}

void fail_context_creation(bool fail) { s_fail_create = fail; }
void fail_make_current(bool fail) { s_fail_current = fail; }

} // namespace egl_test
