#include "frontend/host_frame.h"

extern "C" {
uint64_t s_frame_count = 0;
}
