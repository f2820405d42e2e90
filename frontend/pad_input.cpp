#include "frontend/pad_input.h"

#include "devices/sio/sio.h"

namespace psx::frontend {

namespace {
constexpr uint16_t kAllReleased = 0xFFFF;

void write_pad_word(int32_t pad_word) {
    sio_set_pad_state(pad_word >= 0 ? static_cast<uint16_t>(pad_word) : kAllReleased);
}
} // namespace

bool pad_ext_live(const PadInputContext& c) {
    return !(c.override_active || c.headless || c.netplay_active || c.netplay_resimulating ||
             c.selfcheck_input_locked || c.selfcheck_resimulating || c.render_pass_active || c.savestate_menu_open ||
             c.rewind_open || c.savestate_input_guard || c.ui_capture);
}

// Keyboard and gamepad sampling arrive with the player's devices; until then live input
// is a released pad.
void sample_pad_into_sio(int32_t pad_word) { write_pad_word(pad_word); }
void sample_headless_pad_into_sio(int32_t pad_word) { write_pad_word(pad_word); }

uint64_t env_pad_hold_apply() { return 0; }
void mod_controller_source_begin_frame() {}

bool savestate_input_guard_active() { return false; }
bool psx_host_ui_capture_active() { return false; }

void psx_local_mouse_begin(platform::Window*, bool) {}
void mouse_capture_sync() {}

} // namespace psx::frontend
