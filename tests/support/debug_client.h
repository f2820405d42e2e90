// A loopback client of the debug server: one connection, one request, everything the
// server sends until it closes. Every command family's tests use it.
#pragma once

#include <string>

namespace vdz_test {

struct DebugReply {
    bool connected = false;
    bool closed = false; // the server closed the connection (not our time-out)
    std::string bytes;
};

// Sends request as it stands (add the line feed yourself, or leave it out on purpose) to
// 127.0.0.1:port and reads until the server closes or timeout_ms pass without a byte.
DebugReply debug_request(int port, const std::string& request, int timeout_ms = 20000);
// Connects and sends nothing; returns what came before the server closed.
DebugReply debug_silent(int port, int timeout_ms = 20000);
// A loopback port nobody listens on at the moment of asking.
int free_loopback_port();

} // namespace vdz_test
