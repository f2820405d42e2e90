// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/seams/netplay.h"

namespace {
const bool filled = [] {
    psx::CodegenNetplaySeams& s = psx::codegen_netplay_seams;
    s.psx_netplay_is_resimulating = psx_netplay_is_resimulating;
    return true;
}();
} // namespace
