// Host input as a player would give it: keys, gamepad buttons and the mouse pushed into the
// host's event queue, the host pause stack, the debug toggle keys and the menu host's
// state. The reply's "ok" is the action's own result; the events take effect at the host
// frame's next event pass, after the reply.
#include <algorithm>
#include <cstdio>
#include <string>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/seams/frontend.h"

namespace {

using psx::debug::json_get_int;

const char* tf(bool v) { return v ? "true" : "false"; }

void reply_ok(int id, bool ok) { debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, tf(ok)); }

// A press and its release, or the one edge "down" names; the release only after the press.
template <typename Push>
bool push_edges(const char* line, Push push) {
    const long long down = json_get_int(line, "down", -1);
    if (down >= 0) return push(down != 0);
    return push(true) && push(false);
}

} // namespace

void handle_debug_key(int id, const char* line) {
    const long long key = json_get_int(line, "key", -1);
    int ch = -1;
    if (key >= 0 && key <= 9) ch = '0' + static_cast<int>(key);
    if (key >= 110 && key <= 112) ch = static_cast<int>(key) - 12;
    char state[256] = "";
    bool ok = false;
    if (ch >= 0) {
        ok = psx_debug_toggle_key(ch, state, sizeof state) != 0;
        for (char& c : state)
            if (c == '"' || c == '\\') c = '\'';
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, tf(ok), state);
}

void handle_host_pause(int id, const char* line) {
    const long long on = json_get_int(line, "on", -1);
    // With frames, a release is a step: held again that many host frames on.
    const long long frames = json_get_int(line, "frames", 0);
    bool ok = true;
    if (on == 1) ok = psx::debug_frontend_seams.psx_host_pause_push("debug") != 0;
    if (on == 0 && frames > 0)
        ok = psx::debug_frontend_seams.psx_host_pause_step(static_cast<int>(std::min(frames, 1000000LL))) != 0;
    else if (on == 0 && psx::debug_frontend_seams.psx_host_pause_depth() > 0)
        psx::debug_frontend_seams.psx_host_pause_pop();
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"depth\":%d}", id, tf(ok),
                          psx::debug_frontend_seams.psx_host_pause_depth());
}

void handle_host_key(int id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    const uint16_t mod = static_cast<uint16_t>(json_get_int(line, "mod", 0));
    reply_ok(id, push_edges(line, [&](bool down) {
                 return psx::debug_frontend_seams.psx_debug_push_host_key(name, down, mod) != 0;
             }));
}

void handle_host_button(int id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    reply_ok(id, push_edges(line, [&](bool down) {
                 return psx::debug_frontend_seams.psx_debug_push_host_button(name, down) != 0;
             }));
}

void handle_menu_host(int id, const char*) {
    char members[768];
    const int n = psx::debug_frontend_seams.psx_debug_menu_host_json(members, sizeof members);
    if (n <= 0 || n >= static_cast<int>(sizeof members)) return debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, members);
}

void handle_host_mouse(int id, const char* line) {
    const float x = static_cast<float>(json_get_int(line, "x", 0));
    const float y = static_cast<float>(json_get_int(line, "y", 0));
    const int wheel = static_cast<int>(json_get_int(line, "wheel", 0));
    reply_ok(id, psx::debug_frontend_seams.psx_debug_push_host_mouse(wheel, x, y) != 0);
}
