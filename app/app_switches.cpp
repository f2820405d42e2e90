#include "app/app_switches.h"

namespace psx::app {
namespace {
// Set and non-empty, else null.
const char* nonempty_text(const char* t) { return t && *t ? t : nullptr; }
} // namespace

AppSwitchTable::AppSwitchTable() : appimage{"APPIMAGE", nonempty_text, psx::env::ReadAt::EachUse} {}

const AppSwitchTable kAppSwitches;

} // namespace psx::app
