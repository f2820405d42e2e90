// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/seams/mods.h"

namespace {
const bool filled = [] {
    psx::CodegenModsSeams& s = psx::codegen_mods_seams;
    s.psx_mod_dispatch_guest_function = psx_mod_dispatch_guest_function;
    s.guest_functions = &g_psx_mod_guest_functions;
    return true;
}();
} // namespace
