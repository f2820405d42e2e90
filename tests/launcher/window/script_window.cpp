// A launcher window the way the window loop drives it, with nothing drawn but a clear to
// one known colour each frame: the test-script driver's steps, its screenshots and its
// quit. Exits with the model's exit code (2 when the script ends), 1 when no window opens.
#include <GL/glcorearb.h>

#include <memory>

#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/platform/launcher_script.h"
#include "platform/platform.h"
#include "platform/platform_gl.h"

namespace pf = psx::platform;

int main() {
    LauncherPlatform platform;
    if (!launcher_platform_open(&platform, "Script window", 640, 480)) return 1;
    const auto clear_color = reinterpret_cast<PFNGLCLEARCOLORPROC>(pf::gl_proc_address("glClearColor"));
    const auto clear = reinterpret_cast<PFNGLCLEARPROC>(pf::gl_proc_address("glClear"));
    const auto viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(pf::gl_proc_address("glViewport"));
    if (!clear_color || !clear || !viewport) return 1;
    auto model = std::make_unique<LauncherModel>();
    launcher_debug_init();
    // A frame limit of its own, so a script that never ends cannot hang the test.
    for (int frame = 0; frame < 600 && model->exit_code == 0; ++frame) {
        pf::Event e;
        while (pf::poll_event(&e)) {
        }
        launcher_platform_refresh_metrics(&platform);
        viewport(0, 0, platform.pixel_width, platform.pixel_height);
        clear_color(0.2f, 0.4f, 0.6f, 1.0f); // 51, 102, 153
        clear(GL_COLOR_BUFFER_BIT);
        launcher_debug_step(&platform, model.get());
        launcher_platform_present(&platform);
    }
    launcher_platform_close(&platform);
    return model->exit_code;
}
