// Port probes hold nothing: each socket is closed as soon as bind answers, so the port is
// free again for the netplay service that binds it for real later.
#include "launcher/net/udp_ports.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kHostPartMax = 63;
constexpr size_t kGuestBindMin = 16;

bool port_in_range(long port) { return port >= 1 && port <= 65535; }

} // namespace

int launcher_udp_port_available(int port) {
    if (!port_in_range(port)) return 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons((uint16_t)port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound ? 1 : 0;
}

int launcher_udp_find_free_port(int first, int tries) {
    if (!port_in_range(first)) first = LAUNCHER_DEFAULT_GAME_PORT;
    if (tries <= 0) tries = LAUNCHER_PORT_TRIES;
    for (int i = 0; i < tries; ++i) {
        const int port = first + i;
        if (port > 65535) break;
        if (launcher_udp_port_available(port)) return port;
    }
    return -1;
}

int launcher_udp_prepare_guest_bind(char* buf, size_t size) {
    const int port = launcher_udp_find_free_port(LAUNCHER_FIRST_GUEST_PORT, LAUNCHER_PORT_TRIES);
    if (port < 0 || !buf || size < kGuestBindMin) return -1;
    const int n = std::snprintf(buf, size, "0.0.0.0:%d", port);
    return n >= 1 && (size_t)n < size ? 0 : -1;
}

int launcher_endpoint_port(const char* endpoint) {
    if (!endpoint || !*endpoint) return LAUNCHER_DEFAULT_GAME_PORT;
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1]) return LAUNCHER_DEFAULT_GAME_PORT;
    long port = 0;
    for (const char* p = colon + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return LAUNCHER_DEFAULT_GAME_PORT;
        port = port * 10 + (*p - '0');
        if (port > 65535) return LAUNCHER_DEFAULT_GAME_PORT;
    }
    return port_in_range(port) ? (int)port : LAUNCHER_DEFAULT_GAME_PORT;
}

int launcher_endpoint_set_port(char* buf, size_t size, int port) {
    if (!buf || size < 4 || !port_in_range(port)) return -1;
    const size_t length = strnlen(buf, size);
    size_t host_length = length;
    for (size_t i = length; i > 0; --i)
        if (buf[i - 1] == ':') {
            host_length = i - 1;
            break;
        }
    if (host_length > kHostPartMax) host_length = kHostPartMax;
    char host[kHostPartMax + 1];
    std::memcpy(host, buf, host_length);
    host[host_length] = '\0';
    char text[kHostPartMax + 16];
    const int n = std::snprintf(text, sizeof text, "%s:%d", host_length ? host : "0.0.0.0", port);
    // Formatted aside first, so a text that does not fit leaves the buffer as it was.
    if (n < 1 || (size_t)n >= size) return -1;
    std::memcpy(buf, text, (size_t)n + 1);
    return 0;
}
