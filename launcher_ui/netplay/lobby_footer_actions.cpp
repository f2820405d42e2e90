/*
 * Decides what pressing Host Lobby or Automatch leads to, by checking the current state and then
 * setting flags and text in the launcher model. Hosting has to pass the disc check and then the
 * name check before it connects and opens the dialog; a failed check returns early. Functions of
 * the netplay table are optional, so each pointer is tested before it is called. Messages for the
 * player land in np_status.
 */
#include "launcher_ui/netplay/lobby_footer_actions.h"

#include <cstdio>

#include "launcher/model/launcher_model.h"
#include "launcher_ui/netplay/netplay_actions.h"

// Only sign-in state 2 yields a name, and an empty name counts as null, so callers need a single
// test.
const char* np_signed_in_name(const LauncherModel* m) {
    const OstrelLauncherCNetplay* t = m ? m->netplay : nullptr;
    if (!m || !m->netplay_enabled || !t || !t->signin_state || !t->signin_name) return nullptr;
    if (t->signin_state(t->user) != 2) return nullptr;
    const char* name = t->signin_name(t->user);
    return name && *name ? name : nullptr;
}

void np_host_lobby_action(LauncherModel* m) {
    if (!m) return;
    if (!launcher_model_netplay_disc_ok(m)) {
        copy_str(m->np_status, sizeof m->np_status,
                 m->netplay_disc_note && *m->netplay_disc_note ? m->netplay_disc_note
                                                               : "Mount the supported .cue dump before hosting.");
        return;
    }
    const char* signed_in = np_signed_in_name(m);
    const char* player = m->settings.np_display_name;
    // A signed-in account stands in for a typed name. With neither, the name prompt opens and
    // hosting stops before the network is touched.
    if (!signed_in && !player[0]) {
        copy_str(m->np_name_edit, sizeof m->np_name_edit, player);
        m->np_name_error[0] = '\0';
        m->np_name_prompt_open = true;
        return;
    }
    m->np_host_lan_only = m->np_mode == 1;
    const OstrelLauncherCNetplay* t = m->netplay;
    if (!m->np_host_lan_only && m->netplay_enabled && t) {
        if (player[0] && t->set_display_name) t->set_display_name(t->user, player);
        const bool connected = t->is_connected && t->is_connected(t->user);
        const bool connecting = t->is_connecting && t->is_connecting(t->user);
        if (!connected && !connecting && t->connect) t->connect(t->user);
        if (t->request_lobby_list) t->request_lobby_list(t->user);
        m->np_list_requested = true;
        // connected was read before connect ran, so this also shows while an attempt is still
        // under way.
        if (!connected) copy_str(m->np_status, sizeof m->np_status, "Connecting to lobby server\xE2\x80\xA6");
    }
    np_refresh_host_ip(m);
    if (!m->np_lobby_name[0])
        std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", signed_in ? signed_in : player);
    m->np_host_password[0] = '\0';
    m->np_host_lobby_open = true;
}

void np_automatch_action(const OstrelLauncherCNetplay* t, bool queued, LauncherModel* m) {
    if (!t || !m) return;
    if (queued) {
        if (t->automatch_leave) t->automatch_leave(t->user);
        return;
    }
    // A count of 2 or more opens the chooser; with fewer, or without a counter, the join below
    // runs at once.
    if (t->automatch_queue_count && t->automatch_queue_count(t->user) >= 2) {
        m->np_automatch_open = true;
        return;
    }
    if (!m->netplay_enabled || !t->automatch_join) return;
    // Non-zero means the join was refused; a cooldown text, when there is one, takes precedence
    // over the stock message.
    if (t->automatch_join(t->user, "") != 0) {
        const char* cool = t->matchmaking_cooldown_text ? t->matchmaking_cooldown_text(t->user) : nullptr;
        copy_str(m->np_status, sizeof m->np_status, cool && *cool ? cool : "Could not join the automatch queue.");
    } else {
        m->np_status[0] = '\0';
    }
}
