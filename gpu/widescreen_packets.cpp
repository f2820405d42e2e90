#include "gpu/widescreen_packets.h"

extern "C" {

void ws_view_packet(int32_t view[5]) {
    for (int i = 0; i < 5; ++i) view[i] = 0;
}

int ws_explicit_hud_anchor_ex(int* side, int* flag) {
    if (side) *side = 0;
    if (flag) *flag = 0;
    return 0;
}

const WsUiPrepassItem* ws_auto_ui_item(void) { return nullptr; }

} // extern "C"

namespace psx::gpu {
void ws_tags_reset() {}
void ws_backdrop_grid_note(uint8_t, uint32_t) {}
} // namespace psx::gpu
