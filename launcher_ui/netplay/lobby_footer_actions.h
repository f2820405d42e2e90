// The lobby browser footer's two actions: Host Lobby and Automatch.
#pragma once

struct LauncherModel;
struct OstrelLauncherCNetplay;

// Checks the disc and the player name, connects to the lobby service when online and
// opens the "Host Lobby" dialog.
void np_host_lobby_action(LauncherModel* m);
// Leaves the queue when queued, opens the queue chooser when there are several queues,
// else joins the default queue.
void np_automatch_action(const OstrelLauncherCNetplay* table, bool queued, LauncherModel* m);
// The signed-in account name, or null when not signed in.
const char* np_signed_in_name(const LauncherModel* m);
