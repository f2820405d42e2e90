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
      no_launcher{"PSX_NO_LAUNCHER", psx::env::set_at_all, ReadAt::EachUse} {}

const AppSwitchTable kAppSwitches;

} // namespace psx::app
