// Stand-in for the main screen, whose header, views, footer and dialogs land later: the
// window shows the launcher's backdrop alone. The main screen's own file replaces this one
// whole.
#include <imgui.h>

#include "launcher_ui/crt_background.h"
#include "launcher_ui/launcher_imgui.h"

void draw_ui(LauncherModel*, const LauncherTheme*, float) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
}
