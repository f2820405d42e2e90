// Pad injection, the debug input route, and the two in-game overlays (save-state menu and
// rewind strip) as a client inspects them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/input/input_overrides.h"
#include "debug/server/output_path.h"
#include "debug/server/png_pictures.h"
#include "debug/seams/frontend.h"
#include "devices/sio/sio.h"
#include "machine/seams/frontend.h"
#include "savestate/rewind/rewind.h"

namespace {

using psx::debug::InputOverrides;
using psx::debug::InputRoute;
using psx::debug::json_get_int;
using psx::debug::send_error;

// Lets a client drive the pads and inspect the result through two shared structures: the
// overrides, with a state per port plus a host layer, and the route, a list of timed steps for one
// port. set_input and press write overrides and clear_input resets them, with -1 standing for no
// override. A route is appended to while idle and then started, which first drops the button
// override on its port. The remaining handlers report pad, rewind and overlay state or save an
// overlay as a picture.
constexpr const char* kConnectedRange = "connected must be -1 (automatic), 0, or 1";
constexpr const char* kPadTypeRange = "pad_type must be -1 (automatic), 0, 1, or 2";

const char* tf(bool v) { return v ? "true" : "false"; }

// A negative value means the key was absent and yields the fallback; large values saturate. With
// fallback 0x80, -1 gives 128 and 300 gives 255.
uint8_t byte_or(long long v, uint8_t fallback) {
    if (v < 0) return fallback;
    return v > 255 ? 255 : static_cast<uint8_t>(v);
}

// The port-1 axis override as set_input and press set it.
void set_port1_axes(InputOverrides& o, const char* line) {
    // One given axis activates the override for all four, the others resting at centre: lx 0 alone
    // gives 0, 128, 128, 128. With none given the override is switched off, so a new set_input or
    // press also ends an earlier stick position.
    const long long v[4] = {json_get_int(line, "lx", -1), json_get_int(line, "ly", -1), json_get_int(line, "rx", -1),
                            json_get_int(line, "ry", -1)};
    o.axes_active = 0;
    for (int i = 0; i < 4; ++i) {
        if (v[i] >= 0) o.axes_active = 1;
        o.axes[i] = byte_or(v[i], 0x80);
    }
}

// Hexadecimal text with an optional 0x; false when the key is absent.
bool hex_buttons(const char* line, long long* out) {
    // When the key is absent *out is left untouched, which the host branch of handle_set_input
    // relies on for its default. Text with no hexadecimal digits still counts as present and reads
    // as 0.
    char buf[32];
    if (!json_get_str(line, "buttons", buf, sizeof buf)) return false;
    const char* p = buf;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    *out = static_cast<long long>(std::strtoul(p, nullptr, 16) & 0xFFFFFFFFul);
    return true;
}

// Leaves steps alone, so the same route can be started again; only handle_input_route_clear
// empties it.
void stop_route(InputRoute& r) {
    r.active = false;
    r.waiting_for_load = false;
    r.index = 0;
    r.remaining = 0;
}

void append_bytes(std::string& out, const uint8_t* b, int n) {
    out += '[';
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        // to_string promotes the byte to int, so it prints as a number; appending b[i] directly
        // would add a raw character.
        out += std::to_string(b[i]);
    }
    out += ']';
}

std::string slot_json(int port) {
    char head[96];
    // The one value feeds two reply fields: type as it stands, and analog as whether it is
    // non-zero.
    const int type = sio_get_pad_analog(port);
    std::snprintf(head, sizeof head, "{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%d,\"sticks\":",
                  sio_get_pad_buttons_slot(port), tf(sio_get_pad_connected(port) != 0), tf(type != 0), type);
    std::string out = head;
    // Starts at centre so the reply has defined values whatever the call writes.
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    sio_get_pad_sticks(port, sticks);
    append_bytes(out, sticks, 4);
    uint16_t ab = 0;
    uint8_t c = 0;
    sio_get_pad_negcon(port, &ab, &c);
    // The 16-bit value is split low byte first, followed by the single byte: 0x1234 and 0x56 are
    // listed as 52, 18, 86.
    const uint8_t negcon[3] = {static_cast<uint8_t>(ab), static_cast<uint8_t>(ab >> 8), c};
    out += ",\"negcon\":";
    append_bytes(out, negcon, 3);
    out += ",\"mode_locked\":";
    out += tf(sio_get_pad_mode_locked(port) != 0);
    out += '}';
    return out;
}

} // namespace

void handle_set_input(int id, const char* line) {
    const long long pad_type = json_get_int(line, "pad_type", -1);
    const long long connected = json_get_int(line, "connected", -1);
    // In both branches all refusals come before the first write to the overrides, so a rejected
    // request changes nothing. Keep new checks above the assignments.
    if (connected < -1 || connected > 1) return send_error(id, kConnectedRange);
    InputOverrides& o = psx::debug::input_overrides_mut();
    char layer[16];
    if (json_get_str(line, "layer", layer, sizeof layer) && std::strcmp(layer, "host") == 0) {
        // The host layer does not require buttons: this default survives when hex_buttons finds no
        // key.
        long long buttons = 0xFFFF;
        hex_buttons(line, &buttons);
        o.host_buttons = static_cast<uint16_t>(buttons);
        const char* keys[4] = {"lx", "ly", "rx", "ry"};
        // Absent sticks go to centre and absent triggers to 0, so each request replaces the whole
        // host layer instead of adjusting it.
        for (int i = 0; i < 4; ++i) o.host_axes[i] = byte_or(json_get_int(line, keys[i], -1), 128);
        o.host_lt = byte_or(json_get_int(line, "lt", -1), 0);
        o.host_rt = byte_or(json_get_int(line, "rt", -1), 0);
        o.host_layer = true;
        return send_ok(id);
    }
    long long buttons = 0;
    if (!hex_buttons(line, &buttons)) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, kPadTypeRange);
    // The second port takes only the connection and the buttons from a request; sticks, triggers
    // and pad type are stored for the first port alone.
    if (json_get_int(line, "port", 1) == 2) {
        o.connected[1] = static_cast<int32_t>(connected);
        o.buttons_p2 = static_cast<int32_t>(buttons & 0xFFFF);
        o.hold_p2 = 0;
        return send_ok(id);
    }
    o.pad_type = static_cast<int32_t>(pad_type);
    o.connected[0] = static_cast<int32_t>(connected);
    o.buttons = static_cast<int32_t>(buttons);
    // Wipes a frame count left by an earlier press, which would otherwise carry over to these
    // buttons.
    o.hold = 0;
    set_port1_axes(o, line);
    const long long lt = json_get_int(line, "lt", -1), rt = json_get_int(line, "rt", -1);
    // Either trigger activates the pair, the absent one resting at 0: lt 200 alone gives 200 and
    // 0.
    o.triggers_active = lt >= 0 || rt >= 0;
    o.lt = byte_or(lt, 0);
    o.rt = byte_or(rt, 0);
    send_ok(id);
}

void handle_press(int id, const char* line) {
    // Read as a number, where handle_set_input takes hexadecimal text under the same key. The
    // other difference is the hold, which carries the frame count here, 2 by default. The trigger
    // override is left as it was.
    const long long buttons = json_get_int(line, "buttons", -1);
    const long long frames = json_get_int(line, "frames", 2);
    const long long pad_type = json_get_int(line, "pad_type", -1);
    const long long connected = json_get_int(line, "connected", -1);
    if (connected < -1 || connected > 1) return send_error(id, kConnectedRange);
    if (buttons < 0) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, kPadTypeRange);
    InputOverrides& o = psx::debug::input_overrides_mut();
    if (json_get_int(line, "port", 1) == 2) {
        o.connected[1] = static_cast<int32_t>(connected);
        o.buttons_p2 = static_cast<int32_t>(buttons & 0xFFFF);
        o.hold_p2 = static_cast<int32_t>(frames);
        return send_ok(id);
    }
    o.pad_type = static_cast<int32_t>(pad_type);
    o.connected[0] = static_cast<int32_t>(connected);
    o.buttons = static_cast<int32_t>(buttons);
    o.hold = static_cast<int32_t>(frames);
    set_port1_axes(o, line);
    send_ok(id);
}

void handle_clear_input(int id, const char* line) {
    const long long port = json_get_int(line, "port", 0);
    InputRoute& r = psx::debug::input_route();
    // Port 0, the default, means both ports. A route is stopped only when its own port is being
    // cleared, so clearing the other one leaves it playing.
    if (port == 0 || port == r.port) stop_route(r);
    InputOverrides& o = psx::debug::input_overrides_mut();
    if (port == 0 || port == 2) {
        o.connected[1] = -1;
        o.buttons_p2 = -1;
        o.hold_p2 = 0;
        // Port 0 falls through to reset the first port as well. The host layer goes with that
        // part, so clearing port 2 alone keeps it.
        if (port == 2) return send_ok(id);
    }
    // A default-constructed object supplies the resting values, so these resets follow the
    // structure's own initialisers if they change.
    const InputOverrides fresh;
    o.buttons = fresh.buttons;
    o.hold = fresh.hold;
    o.axes_active = 0;
    std::memcpy(o.axes, fresh.axes, sizeof o.axes);
    o.pad_type = -1;
    o.connected[0] = -1;
    o.triggers_active = false;
    o.lt = o.rt = 0;
    o.host_layer = false;
    o.host_buttons = fresh.host_buttons;
    std::memcpy(o.host_axes, fresh.host_axes, sizeof o.host_axes);
    o.host_lt = o.host_rt = 0;
    send_ok(id);
}

void handle_pad_status(int id, const char*) {
    const InputOverrides& o = psx::debug::input_overrides();
    // Reused for each piece of the reply, so its text must be appended to out before the next
    // snprintf overwrites it.
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",\"slot0\":", id, sio_get_pad_buttons());
    std::string out = buf;
    out += slot_json(0);
    out += ",\"slot1\":";
    out += slot_json(1);
    std::snprintf(buf, sizeof buf,
                  ",\"override\":%d,\"override_frames\":%d,\"override_pad_type\":%d,\"override_p2\":%d,"
                  "\"override_p2_frames\":%d,\"override_axes\":",
                  o.buttons, o.hold, o.pad_type, o.buttons_p2, o.hold_p2);
    out += buf;
    append_bytes(out, o.axes, 4);
    std::snprintf(buf, sizeof buf, ",\"override_axes_valid\":%s,\"host_layer\":%s,\"host_buttons\":\"0x%04X\",\"host_axes\":",
                  tf(o.axes_active != 0), tf(o.host_layer), o.host_buttons);
    out += buf;
    append_bytes(out, o.host_axes, 4);
    std::snprintf(buf, sizeof buf, ",\"host_lt\":%u,\"host_rt\":%u}", o.host_lt, o.host_rt);
    out += buf;
    debug_server_send_line(out.c_str());
}

void handle_input_route_clear(int id, const char*) {
    InputRoute& r = psx::debug::input_route();
    // Unlike stopping, this discards the steps, and it does so even while the route is playing.
    r.steps = 0;
    stop_route(r);
    send_ok(id);
}

void handle_input_route_append(int id, const char* line) {
    InputRoute& r = psx::debug::input_route();
    // The list may grow only while idle, so steps cannot change under a route that is playing.
    if (r.active) return send_error(id, "input route is active");
    const long long frames = json_get_int(line, "frames", 0);
    const long long buttons = json_get_int(line, "buttons", -1);
    if (frames < 1) return send_error(id, "frames must be positive");
    if (buttons < 0 || buttons > 0xFFFF) return send_error(id, "buttons must be a 16-bit pad word");
    if (r.steps >= psx::debug::kDebugRouteAppendLimit) return send_error(id, "input route is full");
    // Saturates instead of wrapping: 5000000000 frames are stored as 4294967295.
    const uint32_t count = frames > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
    // The limit check above keeps this index in range. The increment happens here, so the reply's
    // count includes the new step.
    psx::debug::input_route_steps()[r.steps++] = {count, static_cast<uint16_t>(buttons)};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}", id, r.steps);
}

void handle_input_route_start(int id, const char* line) {
    InputRoute& r = psx::debug::input_route();
    // Also guards the read of step 0 below, which needs at least one step.
    if (r.steps == 0) return send_error(id, "input route is empty");
    const long long port = json_get_int(line, "port", 1);
    const long long at_frame = json_get_int(line, "at_frame", 0);
    const long long after_load = json_get_int(line, "after_load", 0);
    if (port != 1 && port != 2) return send_error(id, "port must be 1 or 2");
    // A route waits either for a load or for a frame number, never both.
    if ((after_load != 0 && after_load != 1) || (after_load == 1 && at_frame > 0))
        return send_error(id, "after_load must be 0 or 1 and cannot combine with at_frame");
    InputOverrides& o = psx::debug::input_overrides_mut();
    r.port = static_cast<int>(port);
    // Manual input on the chosen port is dropped so that it does not compete with the route. The
    // other port, the triggers and the host layer keep their overrides.
    if (port == 2) {
        o.buttons_p2 = -1;
        o.hold_p2 = 0;
    } else {
        o.buttons = -1;
        o.hold = 0;
        o.axes_active = 0;
        o.pad_type = -1;
    }
    o.connected[port - 1] = -1;
    r.index = 0;
    r.remaining = psx::debug::input_route_steps()[0].count;
    // Only a frame still ahead is kept. At frame 500, at_frame 600 stores 600, while at_frame 400
    // stores 0 and the reply shows 500, the current frame.
    const bool later = at_frame > 0 && s_frame_count < static_cast<unsigned long long>(at_frame);
    r.start_frame = later ? static_cast<uint64_t>(at_frame) : 0;
    r.waiting_for_load = after_load == 1;
    // Set after the port, position and start condition, so the route is complete once it is marked
    // active.
    r.active = true;
    const unsigned long long shown = r.waiting_for_load ? 0 : later ? r.start_frame : s_frame_count;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"port\":%d,\"waiting_for_load\":%s,\"start_frame\":%llu}",
                          id, r.steps, r.port, tf(r.waiting_for_load), shown);
}

// Keeps index, unlike stop_route, so the status command still shows how far the route got.
// Starting again begins from step 0 regardless.
void handle_input_route_stop(int id, const char*) {
    InputRoute& r = psx::debug::input_route();
    r.active = false;
    r.waiting_for_load = false;
    r.remaining = 0;
    send_ok(id);
}

void handle_input_route_status(int id, const char*) {
    const InputRoute& r = psx::debug::input_route();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"port\":%d,\"waiting_for_load\":%s,\"index\":%u,"
        "\"remaining\":%u}",
        id, tf(r.active), r.steps, r.port, tf(r.waiting_for_load), r.index, r.remaining);
}

void handle_rewind_status(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%u}", id,
                          tf(psx_rewind_enabled() != 0), tf(psx_rewind_is_open() != 0),
                          tf(psx_rewind_title_blocked() != 0), psx_rewind_snap_count());
}

void handle_overlay_status(int id, const char*) {
    int open = 0, slot = 0, unavailable = 0;
    psx::debug_frontend_seams.psx_savestate_menu_get_state(&open, &slot, &unavailable);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"save_menu_open\":%s,\"save_slot\":%d,\"save_unavailable\":%s,\"rewind_open\":%s,"
        "\"rewind_blocked\":%s}",
        id, tf(open != 0), slot, tf(unavailable != 0), tf(psx_rewind_is_open() != 0),
        tf(psx_rewind_title_blocked() != 0));
}

void handle_overlay_image(int id, const char* line) {
    char panel[32], path[1024];
    const bool has_panel = json_get_str(line, "panel", panel, sizeof panel) != nullptr;
    const bool has_path = json_get_str(line, "path", path, sizeof path) != nullptr;
    if (!has_panel || !has_path) return send_error(id, "panel and path required");
    const bool save = std::strcmp(panel, "save_states") == 0;
    if (!save && std::strcmp(panel, "rewind") != 0) return send_error(id, "panel must be save_states or rewind");
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    const int shown = save ? psx::debug_frontend_seams.psx_savestate_menu_overlay_image(&px, &w, &h)
                           : psx_rewind_overlay_image(&px, &w, &h);
    // Bounding both sides to 2048 before they are multiplied limits the conversion to 4194304
    // pixels. An unusable size gets the same refusal as a closed overlay.
    if (!shown || !px || w < 1 || w > 2048 || h < 1 || h > 2048) return send_error(id, "overlay is not open");
    std::vector<uint8_t> rgb;
    if (!psx::debug::argb_to_rgb(px, static_cast<size_t>(w) * static_cast<size_t>(h), &rgb))
        return send_error(id, "overlay allocation failed");
    std::string error;
    // Only the output folder refusal reaches the client word for word; other write errors are
    // reduced to one fixed text.
    if (!psx::debug::write_picture(path, rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), &error))
        return send_error(id, error == psx::debug::kOutsideOutputFolder ? error.c_str() : "overlay PNG write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}
