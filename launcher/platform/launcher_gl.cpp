#include "launcher/platform/launcher_gl.h"

#include "platform/platform_gl.h"

namespace {
template <typename Fn>
bool fetch(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(psx::platform::gl_proc_address(name));
    return fn != nullptr;
}
} // namespace

const LauncherGl* launcher_gl() {
    if (!psx::platform::gl_has_current_context()) return nullptr;
    static LauncherGl table{};
    static bool loaded = false;
    if (!loaded) {
        loaded = fetch(table.GenTextures, "glGenTextures") && fetch(table.DeleteTextures, "glDeleteTextures") &&
                 fetch(table.BindTexture, "glBindTexture") && fetch(table.PixelStorei, "glPixelStorei") &&
                 fetch(table.TexParameteri, "glTexParameteri") && fetch(table.TexImage2D, "glTexImage2D") &&
                 fetch(table.GetIntegerv, "glGetIntegerv") && fetch(table.ReadPixels, "glReadPixels");
    }
    return loaded ? &table : nullptr;
}
