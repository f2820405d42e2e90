// The launcher's seam table with its idle answer; the launcher screens fill it.
#include "launcher/seams/launcher_ui.h"

namespace psx {
constinit LauncherUiSeams launcher_ui_seams;
} // namespace psx
