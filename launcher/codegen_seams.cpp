// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/seams/launcher.h"

namespace {
const bool filled = [] {
    psx::CodegenLauncherSeams& s = psx::codegen_launcher_seams;
    s.ostrel_launcher_relaunch_exe = ostrel_launcher_relaunch_exe;
    return true;
}();
} // namespace
