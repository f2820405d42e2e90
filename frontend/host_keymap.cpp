/*
 * Keeps one table of action bindings and tests it against a keyboard snapshot passed in by the
 * caller. Loading records the path and clears all the bindings, so bindings have to be made after
 * it.
 */
#include "frontend/host_keymap.h"

namespace psx::frontend {

namespace {
struct KeyBinding {
    int scancode = 0;
    uint16_t modifiers = 0;
};
struct KeymapState {
    std::string path;
    KeyBinding actions[kHostKeymapActions];
};
KeymapState s_keymap;
} // namespace

void host_keymap_load(const char* path) {
    s_keymap = KeymapState{};
    s_keymap.path = path ? path : "";
}

const std::string& host_keymap_path() { return s_keymap.path; }

void host_keymap_bind(int action, int scancode, uint16_t modifiers) {
    if (action < 0 || action >= kHostKeymapActions) return;
    s_keymap.actions[action] = KeyBinding{scancode > 0 ? scancode : 0, modifiers};
}

int host_keymap_down(int action, const uint8_t* keys, int count, uint16_t modifiers) {
    if (action < 0 || action >= kHostKeymapActions || !keys) return 0;
    const KeyBinding& b = s_keymap.actions[action];
    if (b.scancode <= 0 || b.scancode >= count || !keys[b.scancode]) return 0;
    // Extra modifiers do not matter: a binding of 0x3 accepts 0x7 held and refuses 0x1.
    return (modifiers & b.modifiers) == b.modifiers ? 1 : 0;
}

} // namespace psx::frontend
