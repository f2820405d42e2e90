/*
 * Turns netplay result codes, system error numbers and seat kinds into player messages, either
 * returned as static strings or written into the caller's buffer. A failed start runs through
 * netplay_start_failure_text, which splits the bind text, formats the system error and picks one
 * sentence by code and kind. The report variant masks the addresses first and then calls the same
 * function, so both texts share one choice of wording. Nothing is kept between calls.
 */
#include "netplay/match_texts.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both pointers refer to string literals, so a message handed out by netplay_exit_reason_text
// stays valid for the whole process.
struct ExitReason {
    const char* code;
    const char* message;
};
const ExitReason k_reasons[] = {
    {"netplay_boot_mismatch",
     "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
    {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
    {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
    {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
    {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
    {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
};

constexpr size_t kMaxHost = 63;
// Keeps the longest detail inside its 112 bytes: 14 characters of "(system error ", up to 11 for
// the number, 2 for ": ", 80 of text and ")" make 108, plus the terminating zero.
constexpr size_t kMaxSystemText = 80;
// The highest port, 65535, has five digits.
constexpr size_t kMaxPortDigits = 5;

struct HostPort {
    std::string host, port;
};

// Split at the last colon; an empty host listens on every address.
HostPort split_bind(const char* bind) {
    const std::string b = bind;
    const size_t colon = b.rfind(':');
    if (colon == std::string::npos || colon > kMaxHost) return {};
    HostPort hp{b.substr(0, colon), b.substr(colon + 1)};
    if (hp.host.empty()) hp.host = "0.0.0.0";
    return hp;
}

bool printable_ascii(const char* t) {
    // Bytes are read as unsigned, so a UTF-8 byte such as 0xC3 counts as 195 and the text is
    // refused.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p; ++p)
        if (*p < 32 || *p > 126) return false;
    return true;
}

// A system text is shown only when it is short, plain and printable; anything else could
// break the player's dialog or the report.
void system_detail(char (&out)[112], int sys_errno, const char* sys_text) {
    if (sys_text && sys_text[0] && std::strlen(sys_text) <= kMaxSystemText && printable_ascii(sys_text))
        std::snprintf(out, sizeof out, "(system error %d: %s)", sys_errno, sys_text);
    else
        std::snprintf(out, sizeof out, "(system error %d)", sys_errno);
}

// Picks the advice by error number. The precisions cap the port at 5 characters and the host at
// 15, the length of the longest dotted IPv4 address; the mask "(address)" has 9 and fits whole.
// The first two number lists repeat results 2 and 1 of bind_error_kind, so a number added there
// has to be added here too.
void bind_failure(char* out, size_t size, const HostPort& hp, int sys_errno, const char* detail) {
    const char* port = hp.port.c_str();
    const char* host = hp.host.c_str();
    if (sys_errno == 13 || sys_errno == 10013)
        std::snprintf(out, size,
                      "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system does not "
                      "allow this port. Choose another port and start again.",
                      port, host, sys_errno);
    else if (sys_errno == 48 || sys_errno == 98 || sys_errno == 10048)
        std::snprintf(out, size,
                      "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or the "
                      "operating system holds that port. Choose another port and start again.",
                      port, host, sys_errno);
    else if (bind_error_kind(sys_errno) == 3)
        std::snprintf(out, size,
                      "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                      "computer's addresses. Check the listen address and start again.",
                      host, sys_errno);
    else
        std::snprintf(out, size, "Netplay could not open UDP port %.5s on %.15s %s.", port, host, detail);
}

// Only the port of a well-formed bind survives masking.
std::string masked_bind(const char* bind) {
    // The last colon is used, as in split_bind, so the masked text splits at the same place
    // afterwards.
    const char* colon = std::strrchr(bind, ':');
    if (colon) {
        const size_t digits = std::strspn(colon + 1, "0123456789");
        if (digits >= 1 && digits <= kMaxPortDigits && colon[1 + digits] == '\0') {
            char out[32];
            std::snprintf(out, sizeof out, "(address)%s", colon);
            return out;
        }
    }
    return "(address)";
}

// The default also names kinds outside the enum, so a refusal has a device to print for whatever
// number arrives.
const char* seat_device_name(int kind) {
    switch (kind) {
        case PSX_SEAT_MOUSE: return "PS1 Mouse";
        case PSX_SEAT_NEGCON: return "neGcon";
        case PSX_SEAT_GUNCON: return "GunCon";
        default: return "device that is not a pad";
    }
}

} // namespace

extern "C" {

const char* netplay_exit_reason_text(const char* code) {
    // Null and unknown codes both give null; netplay_set_exit_reason turns that into an empty
    // reason.
    if (!code) return nullptr;
    for (const ExitReason& r : k_reasons)
        if (std::strcmp(r.code, code) == 0) return r.message;
    return nullptr;
}

// The literals cover the differing numbers of Linux, macOS and Windows sockets at once, so the
// result does not depend on the headers of the platform being built: address in use is 98, 48 or
// 10048.
int bind_error_kind(int sys_errno) {
    switch (sys_errno) {
        case 13:
        case 10013: return 2;
        case 48:
        case 98:
        case 10048: return 1;
        case 49:
        case 99:
        case 10049: return 3;
        default: return 0;
    }
}

void netplay_start_failure_text(int code, int built_with_transport, const char* bind, const char* peer, int kind,
                                int sys_errno, const char* sys_text, char* out, size_t size) {
    if (!out || !size) return;
    out[0] = '\0';
    // Must come before split_bind, which builds a std::string from the pointer; a null there is
    // undefined behaviour.
    if (!bind) bind = "";
    if (!peer) peer = "";
    const HostPort hp = split_bind(bind);
    char detail[112];
    system_detail(detail, sys_errno, sys_text);
    // The order of the tests matters. A build without the transport gets this sentence whatever
    // the code says, and the general -3 message stands after the four specific kinds because it
    // would otherwise catch them.
    if (!built_with_transport)
        std::snprintf(out, size, "This build has no netplay: it was built without the netplay library.");
    else if (code == -3 && kind == PSX_NETPLAY_FAIL_BIND)
        bind_failure(out, size, hp, sys_errno, detail);
    else if (code == -3 && kind == PSX_NETPLAY_FAIL_SOCKET)
        std::snprintf(out, size, "Netplay could not open a network socket %s.", detail);
    else if (code == -3 && kind == PSX_NETPLAY_FAIL_ADDRESS)
        std::snprintf(out, size, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                      bind);
    else if (code == -3 && kind == PSX_NETPLAY_FAIL_PEER)
        std::snprintf(out, size, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                      peer);
    else if (code == -3)
        std::snprintf(out, size, "Netplay could not start its connection on %.60s.", bind);
    else if (code == -4)
        std::snprintf(out, size, "Netplay could not start the online connection.");
    else
        std::snprintf(out, size, "Netplay could not start (code %d).", code);
}

void netplay_start_failure_report_text(int code, int built_with_transport, const char* bind, const char* peer,
                                       int kind, int sys_errno, const char* sys_text, char* out, size_t size) {
    // Kept in a named string because the call below reads its characters through c_str().
    const std::string masked = masked_bind(bind ? bind : "");
    // An absent peer stays empty, so the report does not suggest that an address was given.
    const char* masked_peer = peer && peer[0] ? "(address)" : "";
    netplay_start_failure_text(code, built_with_transport, masked.c_str(), masked_peer, kind, sys_errno, sys_text, out,
                               size);
}

int netplay_seat_refusal(int kind, int port, char* out, size_t size) {
    // A missing or zero-sized buffer only drops the text; the verdict is returned all the same. An
    // accepted pad leaves the text empty.
    if (out && size) out[0] = '\0';
    if (kind == PSX_SEAT_PAD) return 0;
    if (out && size)
        std::snprintf(out, size,
                      "Netplay needs a pad or the keyboard: port %d is set to a %s. Change the controller for that "
                      "port and start again.",
                      port, seat_device_name(kind));
    return 1;
}

} // extern "C"
