// The one release frame a session gives after a mod's sources change: sampled and transformed
// once, so the next frame starts from the mods' own state.
#pragma once

#include "frontend/input/mods/mod_controller_sources.h"

namespace vdz_test {

inline void settle_mod_release() {
    psx::frontend::mod_controller_source_begin_frame();
    DOZIzeControllerState s{};
    uint32_t release = 0;
    psx::frontend::mod_controller_source_sample(0, &s, &release);
    DOZIzePadFrame f{44, 0, 0xFFFF, 128, 128, 128, 128, 0, 0, 0, 0};
    DOZIzePadOutput o{};
    psx::frontend::mod_pad_transform_run(0, &f, nullptr, &o);
    psx::frontend::mod_controller_source_begin_frame();
}

} // namespace vdz_test
