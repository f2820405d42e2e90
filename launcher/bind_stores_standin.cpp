// Stand-in for the other consoles' keyboard bind stores (N64, NES, Genesis, Game Boy),
// not built yet: each store holds its default keys in memory and writes no file.
// The stores' own files replace this one whole.
#include "launcher/bind_stores.h"

#include <cstdio>

#include "launcher/launcher_model.h"

namespace {

// Scan codes of the default keys.
enum : int {
    kA = 4, kC = 6, kD = 7, kE = 8, kK = 14, kL = 15, kQ = 20, kR = 21, kS = 22, kT = 23, kW = 26,
    kX = 27, kY = 28, kZ = 29, kReturn = 40, kBackslash = 49, kRight = 79, kLeft = 80, kDown = 81, kUp = 82,
    kRShift = 229,
};

// One row per player and one column per button index. Players 2 and 3 have no row here, so
// nes_load and the reset give them 0, which is unbound.
constexpr int kNesDefaults[2][8] = {{kUp, kDown, kLeft, kRight, kZ, kX, kReturn, kBackslash},
                                    {kW, kS, kA, kD, kK, kL, kBackslash, kRShift}};
int s_nes[4][8];
bool s_nes_loaded = false;

// Fills the table on first use. Each NES key call goes through here, so a get, set or reset that
// comes before init still finds the defaults in place.
void nes_load() {
    if (s_nes_loaded) return;
    s_nes_loaded = true;
    for (int p = 0; p < 4; ++p)
        for (int b = 0; b < 8; ++b) s_nes[p][b] = p < 2 ? kNesDefaults[p][b] : 0;
}

// Keypad 8, 2, 4, 6, 7, 9, +, -, 1, 3, 5, 0.
constexpr int kCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// Starts as a copy of kCameraDefaults, so the camera keys work with no load step. The two lists
// must stay equal, or a reset would give other keys than a fresh start.
int s_camera[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// Mouse at index 0 and crosshair at index 1, both on at the start.
int s_zapper[2] = {1, 1};

int s_genesis_keys[4][12];
// The last index holds kind, pad index and direction, in that order.
int s_genesis_pads[4][12][3];
int s_gb[8][2];
// Indexed by device, button and slot, then kind at 0 and value at 1. The zero fill means kind 0,
// so everything starts unbound.
int s_n64[2][18][2][2];

bool in(int v, int n) { return v >= 0 && v < n; }

} // namespace

void oui_n64_binds_init(const char*) {}
// Writes the unbound answer (kind 0, value -1) first, so a bad index and an empty slot read the
// same. An untouched slot holds value 0 in memory but still reads as -1. Either output pointer may
// be null.
void oui_n64_binds_get(const char*, int device, int button, int slot, int* kind, int* value) {
    if (kind) *kind = 0;
    if (value) *value = -1;
    if (!in(device, 2) || !in(button, 18) || !in(slot, 2)) return;
    if (s_n64[device][button][slot][0] == 0) return;
    if (kind) *kind = s_n64[device][button][slot][0];
    if (value) *value = s_n64[device][button][slot][1];
}
void oui_n64_binds_set(const char*, int device, int button, int slot, int kind, int value) {
    if (!in(device, 2) || !in(button, 18) || !in(slot, 2)) return;
    s_n64[device][button][slot][0] = kind;
    s_n64[device][button][slot][1] = value;
}
void oui_n64_binds_reset_device(const char*, int device) {
    if (!in(device, 2)) return;
    for (auto& button : s_n64[device])
        for (auto& slot : button) slot[0] = 0, slot[1] = -1;
}
void oui_n64_binds_label(int kind, int value, char* out, size_t size) {
    if (!out || size == 0) return;
    if (kind == 0) std::snprintf(out, size, "(unbound)");
    else std::snprintf(out, size, "Key %d", value);
}

// Clearing the flag makes nes_load copy the defaults again, so an init drops every NES key set
// before it. The zapper and camera values stay as they are.
void oui_nes_binds_init(const char*) {
    s_nes_loaded = false;
    nes_load();
}
int oui_nes_binds_get(const char*, int player, int button) {
    nes_load();
    return in(player, 4) && in(button, 8) ? s_nes[player][button] : 0;
}
void oui_nes_binds_set(const char*, int player, int button, int code) {
    // Loading must come before the write: otherwise the first later get would load the defaults
    // over the new code.
    nes_load();
    if (in(player, 4) && in(button, 8)) s_nes[player][button] = code;
}
void oui_nes_binds_reset(const char*, int player) {
    nes_load();
    if (!in(player, 4)) return;
    for (int b = 0; b < 8; ++b) s_nes[player][b] = player < 2 ? kNesDefaults[player][b] : 0;
}
void oui_nes_zapper_get(const char*, int* mouse, int* crosshair) {
    if (mouse) *mouse = s_zapper[0];
    if (crosshair) *crosshair = s_zapper[1];
}
// Stores any non-zero value as 1, so the getter returns just 0 or 1.
void oui_nes_zapper_set(const char*, int mouse, int crosshair) {
    s_zapper[0] = mouse ? 1 : 0;
    s_zapper[1] = crosshair ? 1 : 0;
}
int oui_nes_camera_bind_get(const char*, int action) { return in(action, 12) ? s_camera[action] : 0; }
void oui_nes_camera_bind_set(const char*, int action, int code) {
    if (in(action, 12)) s_camera[action] = code;
}
void oui_nes_camera_bind_reset(const char*) {
    for (int a = 0; a < 12; ++a) s_camera[a] = kCameraDefaults[a];
}

void oui_genesis_binds_init(const char*) {}
int oui_genesis_binds_get_key(const char*, int player, int button) {
    return in(player, 4) && in(button, 12) ? s_genesis_keys[player][button] : 0;
}
void oui_genesis_binds_get_pad(const char*, int player, int button, int* kind, int* index, int* direction) {
    const bool ok = in(player, 4) && in(button, 12);
    if (kind) *kind = ok ? s_genesis_pads[player][button][0] : 0;
    if (index) *index = ok ? s_genesis_pads[player][button][1] : 0;
    if (direction) *direction = ok ? s_genesis_pads[player][button][2] : 0;
}
void oui_genesis_binds_set_key(const char*, int player, int button, int code) {
    if (in(player, 4) && in(button, 12)) s_genesis_keys[player][button] = code;
}
void oui_genesis_binds_set_pad(const char*, int player, int button, int kind, int index, int direction) {
    if (!in(player, 4) || !in(button, 12)) return;
    s_genesis_pads[player][button][0] = kind;
    s_genesis_pads[player][button][1] = index;
    // Only an axis (kind 2) keeps a direction, cut down to its sign: -5 becomes -1, while 0 and 7
    // become 1. A button or an empty bind stores 0.
    s_genesis_pads[player][button][2] = kind == 2 ? (direction < 0 ? -1 : 1) : 0;
}
void oui_genesis_binds_reset(const char*, int player) {
    if (!in(player, 4)) return;
    for (int b = 0; b < 12; ++b) {
        s_genesis_keys[player][b] = 0;
        s_genesis_pads[player][b][0] = s_genesis_pads[player][b][1] = s_genesis_pads[player][b][2] = 0;
    }
}

void oui_gb_binds_init(const char*) {}
int oui_gb_binds_get_slot(const char*, int button, int slot) {
    return in(button, 8) && in(slot, 2) ? s_gb[button][slot] : 0;
}
void oui_gb_binds_set_slot(const char*, int button, int slot, int code) {
    // Codes from 512 up are dropped, so the mouse codes 513 to 517 cannot be bound here.
    if (!in(button, 8) || !in(slot, 2) || !in(code, 512)) return;
    // Frees the key wherever it is bound now. With code 44 at button 0, slot 0, binding 44 to
    // button 3, slot 1 leaves button 0, slot 0 at 0. Code 0 skips this, since many slots may be
    // unbound at once.
    for (auto& b : s_gb)
        for (int& k : b)
            if (code != 0 && k == code) k = 0;
    // Stored after the sweep, which would otherwise clear the new entry too.
    s_gb[button][slot] = code;
}
void oui_gb_binds_reset(const char*) {
    for (auto& b : s_gb) b[0] = b[1] = 0;
}

