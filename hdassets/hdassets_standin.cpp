// Stand-in for HD movie frames: no movie set is ever loaded, so there are no decode workers
// to stop. The movie replacement code replaces this file as a whole.
#include "hdassets/fmv_hd.h"

extern "C" void gpu_fmv_hd_shutdown(void) {}
