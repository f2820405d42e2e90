// Hands compiled-code hosting the calls it makes through its seam table, as the program (or
// a test program linking this layer) starts.
#include "codegen/host/host_seams.h"

namespace {
const bool filled = [] {
    psx::CodegenStartSeams& s = psx::codegen_start_seams;
    s.psx_start_note_launcher = psx_start_note_launcher;
    return true;
}();
} // namespace
