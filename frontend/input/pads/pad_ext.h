// One frame's pad of a player from the mod controller source, the host's local input, the
// pad transform and the local mouse, resolved against a table of host callbacks so the
// live frame and the replay recorder share one rule.
#pragma once

#include <cstdint>

#include "frontend/input/mods/mod_input_records.h"
#include "frontend/input/pads/net_pad.h"

namespace psx::frontend {

// Any slot may be null.
struct PadExtOps {
    void* user = nullptr;
    bool (*guard_active)(void* user) = nullptr;
    bool (*capture_local)(void* user, int player, PsxNetPad* pad, bool neutral) = nullptr;
    bool (*source_sample)(void* user, int player, DOZIzeControllerState* state, uint32_t* release) = nullptr;
    void (*source_release)(void* user, int player, PsxNetPad* pad) = nullptr;
    void (*source_resolve)(void* user, int player, const DOZIzeControllerState* state, bool neutral,
                           PsxNetPad* pad) = nullptr;
    void (*mouse_reset)(void* user) = nullptr;
    void (*mouse_fold)(void* user, bool valid, uint8_t type, uint16_t buttons, uint8_t* rx, uint8_t* ry) = nullptr;
    void (*host_extras)(void* user, int player, uint32_t* extras, uint32_t* l2, uint32_t* r2) = nullptr;
    bool (*pad_transform)(void* user, int player, const DOZIzePadFrame* frame, const DOZIzePadOutput* current,
                          DOZIzePadOutput* out) = nullptr;
    bool (*host_pad)(void* user, int player, uint16_t* buttons, uint8_t sticks[4]) = nullptr;
};

inline constexpr uint32_t kPadExtraGamepadOpen = 1u << 0;
inline constexpr uint32_t kPadExtraLeftTrigger = 1u << 1;
inline constexpr uint32_t kPadExtraRightTrigger = 1u << 2;
inline constexpr uint32_t kPadExtraFromSource = 1u << 3;

// True when `pad` holds a resolved pad for the player.
bool pad_ext_resolve(const PadExtOps* ops, int player, PsxNetPad* pad);
// Only the pad transform, on a record made elsewhere (a netplay barrier's); the host's extra
// values go with it when asked. False when there is no transform.
bool pad_ext_transform(const PadExtOps* ops, int player, bool host_extras, PsxNetPad* pad);

// Everything that can keep live input from the game this frame; each flag 0 or 1.
struct PadExtLiveInputs {
    uint32_t override_active = 0; // the replay or input route forces the pad word
    uint32_t headless = 0;
    uint32_t netplay_active = 0;
    uint32_t netplay_resimulating = 0;
    uint32_t selfcheck_input_locked = 0;
    uint32_t selfcheck_resimulating = 0;
    uint32_t render_pass_active = 0;
    uint32_t savestate_menu_open = 0;
    uint32_t rewind_open = 0;
    uint32_t savestate_input_guard = 0;
    uint32_t ui_capture = 0;
};
static_assert(sizeof(PadExtLiveInputs) == 44);
using PadInputContext = PadExtLiveInputs;

// True for a record with every flag clear; false for null.
bool pad_ext_live(const PadExtLiveInputs* inputs);
inline bool pad_ext_live(const PadExtLiveInputs& inputs) { return pad_ext_live(&inputs); }

} // namespace psx::frontend
