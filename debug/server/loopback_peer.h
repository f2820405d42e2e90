// Whose is the other end of a loopback TCP connection. SO_PEERCRED carries credentials only
// on local (AF_UNIX) sockets; for TCP the kernel's socket table knows the owner of the
// client's socket, found by the connection's two addresses.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace psx::debug {

// The user id owning the socket at the far end of the accepted loopback connection fd;
// false when it cannot be told (the peer is gone, the table is unreadable, not IPv4).
bool loopback_peer_uid(int fd, uid_t& uid);

// The owner of the socket whose local end is local_addr:local_port and remote end
// remote_addr:remote_port (addresses in network byte order, ports in host order), looked up
// in text laid out as /proc/net/tcp is.
bool socket_owner_in_table(std::string_view table, uint32_t local_addr, unsigned local_port, uint32_t remote_addr,
                           unsigned remote_port, uid_t& uid);

} // namespace psx::debug
