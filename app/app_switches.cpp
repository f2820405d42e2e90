#include "app/app_switches.h"

namespace psx::app {
namespace {
// Set and non-empty, else null.
const char* nonempty_text(const char* t) { return t && *t ? t : nullptr; }
} // namespace

using psx::env::ReadAt;

AppSwitchTable::AppSwitchTable()
    : appimage{"APPIMAGE", nonempty_text, ReadAt::EachUse},
      headless{"PSX_HEADLESS", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      hidden_window{"PSX_HIDDEN_WINDOW", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      no_launcher{"PSX_NO_LAUNCHER", psx::env::set_at_all, ReadAt::EachUse},
      tas_disc_relocation{"PSX_TAS_RESUME_DISC_RELOCATION", psx::env::optional_text, ReadAt::EachUse},
      gl_force_cpu_present{"PSX_GL_FORCE_CPU_PRESENT", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      overlay_region_floor{"PSX_OVERLAY_REGION_FLOOR", psx::env::optional_text, ReadAt::EachUse} {}

const AppSwitchTable kAppSwitches;

} // namespace psx::app
