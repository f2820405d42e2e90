#include "debug/server/loopback_peer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace psx::debug {

namespace {

// The next blank-separated field of the line; empty at its end.
std::string_view next_field(std::string_view& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

template <class T> bool number(std::string_view text, int base, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "0100007F:1F90": the address as the kernel holds it (network order, printed as one host
// word) and the port in host order.
bool endpoint(std::string_view text, uint32_t& addr, unsigned& port) {
    const std::size_t colon = text.find(':');
    return colon == 8 && number(text.substr(0, 8), 16, addr) && number(text.substr(9), 16, port);
}

} // namespace

bool socket_owner_in_table(std::string_view table, uint32_t local_addr, unsigned local_port, uint32_t remote_addr,
                           unsigned remote_port, uid_t& uid) {
    while (!table.empty()) {
        const std::size_t lf = table.find('\n');
        std::string_view line = table.substr(0, lf);
        table.remove_prefix(lf == std::string_view::npos ? table.size() : lf + 1);
        // sl local rem st queues timer retransmits uid ...
        const std::string_view slot = next_field(line);
        if (slot.empty() || slot.back() != ':') continue;
        uint32_t la = 0, ra = 0;
        unsigned lp = 0, rp = 0;
        if (!endpoint(next_field(line), la, lp) || !endpoint(next_field(line), ra, rp)) continue;
        if (la != local_addr || lp != local_port || ra != remote_addr || rp != remote_port) continue;
        for (int skip = 0; skip < 4; ++skip) next_field(line); // state, queues, timer, retransmits
        unsigned long owner = 0;
        if (!number(next_field(line), 10, owner)) return false;
        uid = static_cast<uid_t>(owner);
        return true;
    }
    return false;
}

bool loopback_peer_uid(int fd, uid_t& uid) {
    sockaddr_in mine{}, theirs{};
    socklen_t mine_len = sizeof mine, theirs_len = sizeof theirs;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mine_len) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_len) != 0 || mine.sin_family != AF_INET ||
        theirs.sin_family != AF_INET)
        return false;
    const int table = ::open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
    if (table < 0) return false;
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(table, chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(table);
    // The client's socket: its local end is our peer, its remote end is us.
    return socket_owner_in_table(text, theirs.sin_addr.s_addr, ntohs(theirs.sin_port), mine.sin_addr.s_addr,
                                 ntohs(mine.sin_port), uid);
}

} // namespace psx::debug
