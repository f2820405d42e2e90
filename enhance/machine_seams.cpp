// Hands the machine the enhancement calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/enhance.h"

namespace {
const bool filled = [] {
    psx::EnhanceSeams& s = psx::enhance_seams;
    s.text_xlate_on_dispatch = text_xlate_on_dispatch;
    s.gpu_ws_present_native_43 = gpu_ws_present_native_43;
    s.gpu_ws_precise_nclip_enabled = gpu_ws_precise_nclip_enabled;
    return true;
}();
} // namespace
