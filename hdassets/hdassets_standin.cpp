// Stand-in for HD movie frames and texture-pack restaging: no movie set or texture pack is
// ever loaded, so there are no decode workers to stop and no tracking to rebuild. The HD
// asset code replaces this file as a whole.
#include "hdassets/fmv_hd.h"
#include "hdassets/hd_textures.h"

extern "C" void gpu_fmv_hd_shutdown(void) {}
extern "C" void gpu_hd_textures_restage(void) {}
