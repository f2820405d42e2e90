// The room's match-start arithmetic and the lobby dialogs' small rules, without ImGui:
// input delay and prediction window from the players' latencies, the ranges the room
// settings keep, the port texts the hosting and joining dialogs accept.
#pragma once

// Input delay in frames from the highest peer latency in milliseconds: rollback play
// steps 4..10 by latency band; delay-based play covers the one-way trip at 60 Hz plus a
// three-frame pad, at most 20.
int np_auto_input_delay(int highest_latency_ms, bool rollback);
// The rollback prediction window for an input delay: 6 below a delay of 3, else delay + 4,
// at most 16.
int np_auto_prediction(int input_delay);
int np_clamp_input_delay(int frames);      // 2..20
int np_clamp_input_prediction(int frames); // 2..16
// True when text is decimal digits only with a value 1..65535 (leading zeros allowed).
bool np_port_text_valid(const char* text);
// True when a host address can be advertised: non-empty, not "Detecting..." nor "Unavailable".
bool np_host_ip_usable(const char* ip);
// The lobby list's name suffix by kind (1 two-console link room) and password flag.
const char* np_lobby_suffix(int kind, int has_password);

// The report reasons: the id sent to the service and the label shown.
struct NpReportReason {
    const char* id;
    const char* label;
};
inline constexpr int kNpReportReasonCount = 7;
extern const NpReportReason kReasons[kNpReportReasonCount];
// An index outside the table is the first reason.
int np_report_reason_index(int stored);
