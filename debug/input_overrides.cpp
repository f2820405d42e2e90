#include "debug/input_overrides.h"

namespace psx::debug {
namespace {
InputOverrides s_overrides;
} // namespace

const InputOverrides& input_overrides() { return s_overrides; }

void input_overrides_cold_boot(int pad_type) {
    s_overrides.pad_type = pad_type;
    s_overrides.buttons_set = true;
    s_overrides.buttons = 0xFFFF;
    s_overrides.expiry_frame = 0;
    s_overrides.axes_active = true;
    for (uint8_t& a : s_overrides.axes) a = 0x80;
}

void input_overrides_reset() { s_overrides = InputOverrides{}; }

} // namespace psx::debug
