// Hands the launcher's entry the window loop it runs through its seam table, as the program
// starts.
#include "launcher/seams/launcher_ui.h"

namespace {
const bool filled = [] {
    psx::launcher_ui_seams.launcher_backend_run = launcher_backend_run;
    return true;
}();
} // namespace
