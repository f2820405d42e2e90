#include "startup/startup_switches.h"

namespace psx::startup {
namespace {
// Set and non-empty, else null.
const char* nonempty_text(const char* t) { return t && *t ? t : nullptr; }
} // namespace

StartupSwitchTable::StartupSwitchTable() : appimage{"APPIMAGE", nonempty_text, psx::env::ReadAt::EachUse} {}

const StartupSwitchTable kStartupSwitches;

} // namespace psx::startup
