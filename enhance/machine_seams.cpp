// Hands the machine the enhancement calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/enhance.h"

namespace {
const bool filled = [] {
    psx::enhance_seams = {text_xlate_on_dispatch};
    return true;
}();
} // namespace
