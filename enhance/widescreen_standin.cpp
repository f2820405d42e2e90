// Stand-in for the widescreen detectors: the linked-list pre-pass and its validation find
// nothing, and start-up's 2D background configuration is accepted without effect. The
// detectors replace this file as a whole.
#include <cstdint>

#include "enhance/widescreen.h"
#include "gpu/seams/enhance.h"

extern "C" {

// The linked-list bookkeeping hooks.
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}

// The 2D background streaming's configuration.
void gpu_ws_bg2d_configure(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}

} // extern "C"
