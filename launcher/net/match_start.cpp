/*
 * Holds stateless rules that map a latency, frame count, port text or stored index to a usable
 * value. Input delay comes from latency, and the prediction window from that delay.
 */
#include "launcher/net/match_start.h"

#include <cstring>

// Callers keep an index into this table, so its order matters; entry 0 is also the fallback.
const NpReportReason kReasons[kNpReportReasonCount] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

int np_auto_input_delay(int l, bool rollback) {
    if (l < 0) l = 0;
    if (rollback) {
        if (l < 50) return 4;
        if (l < 80) return 5;
        if (l < 120) return 7;
        if (l < 160) return 8;
        if (l < 200) return 9;
        return 10;
    }
    if (l == 0) return 4;
    // Rounds up to 33 ms steps: 33 gives q = 1 and delay 4, while 34 gives q = 2 and delay 5.
    const int q = (l + 32) / 33;
    return q < 17 ? q + 3 : 20;
}

int np_auto_prediction(int delay) {
    if (delay < 3) return 6;
    return delay + 4 > 16 ? 16 : delay + 4;
}

int np_clamp_input_delay(int f) { return f < 2 ? 2 : f > 20 ? 20 : f; }
int np_clamp_input_prediction(int f) { return f < 2 ? 2 : f > 16 ? 16 : f; }

bool np_port_text_valid(const char* text) {
    if (!text || !*text) return false;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checking after each digit keeps v small, so a long digit string cannot overflow it.
        if (v > 65535) return false;
    }
    return v >= 1;
}

bool np_host_ip_usable(const char* ip) {
    return ip && *ip && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0;
}

const char* np_lobby_suffix(int kind, int has_password) {
    if (kind == 1) return has_password ? "  [DOD-Udad] [locked]" : "  [DOD-Udad]";
    return has_password ? "  [locked]" : "";
}

int np_report_reason_index(int stored) { return stored < 0 || stored >= kNpReportReasonCount ? 0 : stored; }
