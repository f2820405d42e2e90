/*
 * Keeps up to eight gamepads open between frames in a static slot table and copies the platform's
 * current pad list into the caller's array. A poll rebuilds that list from nothing, finds each
 * listed pad's slot by instance id or opens one, and then closes the slots whose id was not
 * listed. The at-rest and button-mask queries look only at the table, so a pad counts as known
 * once a poll has opened it. Shutdown empties the table, and a later poll can fill it again.
 */
#include "launcher/platform/launcher_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_model.h"
#include "platform/platform_gamepad.h"

namespace pf = psx::platform;

namespace {

constexpr int kSlots = 8;
constexpr int kRestLimit = 7999;

// A slot is in use exactly while pad is non-null; id and gyro_on mean nothing otherwise.
struct Slot {
    int32_t id = 0;
    pf::Gamepad* pad = nullptr;
    bool gyro_on = false;
};
Slot s_slots[kSlots];

void close_slot(Slot& s) {
    if (!s.pad) return;
    if (s.gyro_on) pf::gamepad_set_gyro(s.pad, false);
    pf::gamepad_close(s.pad);
    // Resetting the slot marks it free and turns a second close into a no-op.
    s = Slot{};
}

Slot* slot_of(int32_t id) {
    for (Slot& s : s_slots)
        if (s.pad && s.id == id) return &s;
    return nullptr;
}

Slot* open_slot(int32_t id) {
    Slot* free_slot = nullptr;
    for (Slot& s : s_slots)
        if (!s.pad) {
            free_slot = &s;
            break;
        }
    if (!free_slot) return nullptr; // listed, opened on a later frame
    pf::Gamepad* pad = pf::gamepad_open(id);
    if (!pad) return nullptr;
    *free_slot = {id, pad, false};
    const char* name = pf::gamepad_name(pad);
    const std::string guid = pf::gamepad_guid_text(pad);
    const std::string mapping = pf::gamepad_mapping_text(pad);
    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                 static_cast<unsigned>(id), name && *name ? name : "Gamepad",
                 guid.empty() ? "unknown" : guid.c_str(), mapping.c_str());
    return free_slot;
}

void read_gyro(Slot& s, LauncherPadDevice& d, bool sensor_switch) {
    if (!sensor_switch) {
        if (s.gyro_on) pf::gamepad_set_gyro(s.pad, false);
        s.gyro_on = false;
        return;
    }
    if (!s.gyro_on) {
        // A refusal is tried again next frame.
        if (pf::gamepad_has_gyro(s.pad) && pf::gamepad_set_gyro(s.pad, true)) s.gyro_on = true;
        // The frame that switches the gyroscope on takes no reading, so gyro_valid stays 0 until a
        // later poll.
        return;
    }
    float v[3] = {};
    if (pf::gamepad_read_gyro(s.pad, v)) {
        d.gyro_valid = 1;
        d.gyro_z = v[2];
    }
}

} // namespace

int launcher_input_poll(LauncherPadDevice* devices, int capacity, int sensor_switch) {
    if (!devices || capacity < 1) return 0;
    const int n = std::min(capacity, kSlots);
    // Only the first n entries are cleared; anything beyond them in a larger array stays as the
    // caller left it.
    std::memset(devices, 0, sizeof(LauncherPadDevice) * static_cast<size_t>(n));
    int filled = 0;
    const int count = pf::joystick_count();
    for (int i = 0; i < count && filled < n; ++i) {
        if (!pf::joystick_is_gamepad(i)) continue;
        LauncherPadDevice& d = devices[filled++];
        d.instance_id = pf::joystick_id_at(i);
        const std::string name = pf::joystick_gamepad_name(i);
        copy_str(d.name, sizeof d.name, name.empty() ? "Gamepad" : name.c_str());
        copy_str(d.guid, sizeof d.guid, pf::joystick_guid_text(i).c_str());
        Slot* s = slot_of(d.instance_id);
        if (!s) s = open_slot(d.instance_id);
        if (s) read_gyro(*s, d, sensor_switch != 0);
    }
    // Closing comes after listing, so with all eight slots taken a newly listed pad waits until
    // the next poll for a freed slot. A pad cut off by a small capacity counts as unlisted here
    // and is closed.
    for (Slot& s : s_slots) {
        if (!s.pad) continue;
        const bool listed = std::any_of(devices, devices + filled,
                                        [&](const LauncherPadDevice& d) { return d.instance_id == s.id; });
        if (!listed) close_slot(s);
    }
    return filled;
}

int launcher_input_gamepad_at_rest(int instance) {
    const Slot* s = slot_of(instance);
    if (!s) return 1;
    for (int b = 0; b < pf::kGamepadButtonCount; ++b)
        if (pf::gamepad_button(s->pad, b)) return 0;
    for (int a = 0; a < pf::kGamepadAxisCount; ++a) {
        const int v = pf::gamepad_axis(s->pad, a);
        if (v < -kRestLimit || v > kRestLimit) return 0;
    }
    return 1;
}

uint32_t launcher_input_gamepad_button_mask(int instance) {
    const Slot* s = slot_of(instance);
    if (!s) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < pf::kGamepadButtonCount; ++b)
        if (pf::gamepad_button(s->pad, b)) mask |= 1u << b;
    return mask;
}

void launcher_input_shutdown() {
    for (Slot& s : s_slots) close_slot(s);
}
