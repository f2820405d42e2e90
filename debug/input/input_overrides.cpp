// The override store, the route store and the per-sample getters.
#include "debug/input/input_overrides.h"

#include "debug/input/input_update.h"
#include "devices/sio/sio.h"
#include "machine/seams/frontend.h"
#include "savestate/routes/route_observer.h"
#include "savestate/routes/route_switches.h"

namespace psx::debug {
namespace {

InputOverrides s_overrides;
InputRoute s_route;
// Never destroyed: plugins may sample during exit.
InputRouteStep s_input_route[kRouteStepRoom];
uint16_t s_input_route_p2[kRouteStepRoom];
InputRouteDualShockStep s_dualshock_route[kRouteStepRoom];

// The debug route (appended by a client) applies to a port this sample.
bool debug_route_due(int port) {
    const InputRoute& r = s_route;
    return r.port == port && r.active && r.index < r.steps && !r.waiting_for_load && s_frame_count >= r.start_frame;
}

// An override with its hold count: the sample that brings the count to 0 still gets it.
uint32_t take_override(int32_t& buttons, int32_t& hold) {
    const int32_t v = buttons;
    if (v >= 0 && hold > 0 && --hold == 0) buttons = -1;
    return v < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

bool port2_dualshock_neutral() {
    if (sio_get_pad_config_capable(1) == 0 || sio_get_pad_buttons_slot(1) != 0xFFFF || sio_get_pad_mode_button(1))
        return false;
    uint8_t sticks[4];
    sio_get_pad_sticks(1, sticks);
    for (const uint8_t s : sticks)
        if (s != 0x80) return false;
    return true;
}

// What the serial port now holds, for the sample applied last.
void report_applied() {
    if (s_route.two_pad) {
        input_route_observer_port2_applied(sio_get_pad_buttons_slot(1), sio_get_pad_connected(1),
                                           sio_get_pad_analog(1));
    } else if (s_route.dualshock) {
        uint8_t sticks[4];
        sio_get_pad_sticks(0, sticks);
        int neutral = 0;
        if (!sio_pad_on_multitap()) {
            neutral = sio_get_pad_connected(0) != 0;
            const auto port2 = psx::switches::kRoutePort2.get();
            if (neutral && port2 && *port2 == "dualshock-neutral") neutral = port2_dualshock_neutral();
        }
        input_route_observer_dualshock_applied(sio_get_pad_buttons_slot(0), sticks, neutral,
                                               sio_get_pad_config_capable(0), sio_get_pad_analog(0));
    } else {
        input_route_observer_applied(sio_get_pad_buttons_slot(0), sio_get_pad_connected(0), sio_get_pad_analog(0));
    }
}

uint32_t preloaded_sample() {
    InputRoute& r = s_route;
    if (r.owed) {
        report_applied();
        r.owed = false;
    }
    if (r.update_mode) update_watchdog();
    input_instruction_histogram_boundary(static_cast<uint32_t>(s_frame_count));
    input_route_observer_boundary(r.consumed, s_frame_count);
    if (input_route_observer_terminal_frame() != 0) return sio_get_pad_buttons_slot(0);
    r.owed = true;
    if (r.dualshock) {
        uint16_t word = 0xFFFF;
        for (uint8_t& a : r.ds_axes) a = 0x80;
        r.ds_analog = 0;
        if (r.active && r.index < r.steps) {
            const InputRouteDualShockStep& s = s_dualshock_route[r.index];
            word = s.buttons;
            for (int i = 0; i < 4; ++i) r.ds_axes[i] = s.sticks[i];
            r.ds_analog = s.analog;
            route_count_frame();
        }
        input_route_observer_source_frame(r.consumed + 1);
        input_route_observer_dualshock_input(word, r.ds_axes, r.ds_analog);
        ++r.consumed;
        return word;
    }
    if (r.update_mode) {
        input_route_observer_input(0xFFFF);
        ++r.consumed;
        return 0xFFFF;
    }
    if (r.active && r.index < r.steps) {
        const uint16_t word = s_input_route[r.index].buttons;
        input_route_observer_input(word);
        if (r.two_pad) {
            r.port2_word = s_input_route_p2[r.index];
            input_route_observer_port2_input(r.port2_word);
        }
        ++r.consumed;
        route_count_frame();
        return word;
    }
    input_route_observer_input(0xFFFF);
    if (r.two_pad) {
        r.port2_word = 0xFFFF;
        input_route_observer_port2_input(0xFFFF);
    }
    ++r.consumed;
    return 0xFFFF;
}

} // namespace

InputOverrides& input_overrides_mut() { return s_overrides; }
const InputOverrides& input_overrides() { return s_overrides; }
InputRoute& input_route() { return s_route; }
InputRouteStep* input_route_steps() { return s_input_route; }
uint16_t* input_route_port2_words() { return s_input_route_p2; }
InputRouteDualShockStep* dualshock_route_steps() { return s_dualshock_route; }

void route_count_frame() {
    InputRoute& r = s_route;
    if (r.remaining == 0) return;
    if (--r.remaining != 0) return;
    if (++r.index < r.steps) {
        r.remaining = r.dualshock ? s_dualshock_route[r.index].count : s_input_route[r.index].count;
    } else {
        r.active = false;
    }
}

void input_overrides_cold_boot(int pad_type) {
    s_overrides.pad_type = pad_type;
    s_overrides.buttons = 0xFFFF;
    s_overrides.hold = 0;
    s_overrides.axes_active = 1;
    for (uint8_t& a : s_overrides.axes) a = 0x80;
}

void input_route_note_state_loaded() {
    InputRoute& r = s_route;
    if (!r.waiting_for_load || r.steps == 0) return;
    r.waiting_for_load = false;
    r.index = 0;
    r.remaining = s_input_route[0].count;
    r.active = true;
}

void input_overrides_reset() {
    s_overrides = InputOverrides{};
    s_route = InputRoute{};
}

uint8_t dualshock_axis_byte(uint8_t v, bool octoshock_byte) {
    if (octoshock_byte) return v;
    return static_cast<uint8_t>((uint32_t(v) * 65280u + 32767u) / 65535u);
}

} // namespace psx::debug

using psx::debug::s_overrides;
using psx::debug::s_route;

extern "C" {

uint32_t debug_server_get_input_override(void) {
    if (s_route.preloaded) return psx::debug::preloaded_sample();
    if (psx::debug::debug_route_due(1)) {
        const uint16_t word = psx::debug::s_input_route[s_route.index].buttons;
        psx::debug::route_count_frame();
        return word;
    }
    return psx::debug::take_override(s_overrides.buttons, s_overrides.hold);
}

uint32_t debug_server_get_input_override_port2(void) {
    if (s_route.preloaded) return s_route.two_pad ? s_route.port2_word : 0xFFFFFFFFu;
    if (psx::debug::debug_route_due(2)) {
        const uint16_t word = psx::debug::s_input_route[s_route.index].buttons;
        psx::debug::route_count_frame();
        return word;
    }
    const uint32_t v = psx::debug::take_override(s_overrides.buttons_p2, s_overrides.hold_p2);
    return v == 0xFFFFFFFFu ? v : (v & 0xFFFFu);
}

int debug_server_get_axis_override(uint32_t* out) {
    if (!s_overrides.axes_active) return 0;
    if (out) {
        const uint8_t* a = s_overrides.axes;
        *out = uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16 | uint32_t(a[3]) << 24;
    }
    return 1;
}

int debug_server_get_trigger_override(int* lt, int* rt) {
    if (!s_overrides.triggers_active) return 0;
    if (lt) *lt = s_overrides.lt;
    if (rt) *rt = s_overrides.rt;
    return 1;
}

int debug_server_get_pad_type_override(void) { return s_overrides.pad_type; }

int debug_server_get_pad_connected_override(uint32_t port) {
    return port < 2 ? s_overrides.connected[port] : -1;
}

int debug_server_get_host_pad(uint16_t* buttons, uint32_t* axes, uint8_t* lt, uint8_t* rt) {
    if (!s_overrides.host_layer) return 0;
    if (buttons) *buttons = s_overrides.host_buttons;
    if (axes) {
        const uint8_t* a = s_overrides.host_axes;
        *axes = uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16 | uint32_t(a[3]) << 24;
    }
    if (lt) *lt = s_overrides.host_lt;
    if (rt) *rt = s_overrides.host_rt;
    return 1;
}

int debug_server_route_port2(uint16_t* out) {
    if (!out || !s_route.preloaded || !s_route.two_pad) return 0;
    *out = s_route.port2_word;
    return 1;
}

int debug_server_apply_dualshock_input(uint16_t buttons) {
    if (!s_route.preloaded || !s_route.dualshock) return 0;
    const auto model = psx::switches::kRouteAxisModel.get();
    const bool raw = model && *model == "octoshock-byte";
    uint8_t a[4];
    for (int i = 0; i < 4; ++i) a[i] = psx::debug::dualshock_axis_byte(s_route.ds_axes[i], raw);
    sio_set_pad_state_slot(0, buttons);
    sio_set_pad_sticks(0, a[1], a[0], a[3], a[2]);
    sio_set_pad_mode_button(0, s_route.ds_analog);
    return 1;
}

uint64_t debug_server_input_route_consumed(void) { return s_route.consumed; }

} // extern "C"
