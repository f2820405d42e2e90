/*
 * Defines the shared host frame counter, which starts at zero.
 */
#include "machine/seams/frontend.h"

extern "C" {
uint64_t s_frame_count = 0;
}
