// The owner of a loopback connection's far end, read from the kernel's socket table: rows
// laid out by hand as /proc/net/tcp has them, and a real connection of this process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "debug/server/loopback_peer.h"

namespace {

// 127.0.0.1 as the kernel prints it on a little-endian machine, and as s_addr holds it.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

const std::string kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1112 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1 0 100 0 0 10 0\n"
    "   1: 0100007F:C350 0100007F:1112 01 00000000:00000000 00:00000000 00000000 65534        0 12 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:1112 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 13 1 0 20 4 30 10 -1\n";

TEST(LoopbackPeer, TheRowOfTheClientsOwnEndNamesItsOwner) {
    uid_t uid = 0;
    // Our listener is 127.0.0.1:0x1112; the client connected from port 0xC350.
    ASSERT_TRUE(psx::debug::socket_owner_in_table(kTable, kLoopback, 0xC350, kLoopback, 0x1112, uid));
    EXPECT_EQ(uid, 65534u);
    ASSERT_TRUE(psx::debug::socket_owner_in_table(kTable, kLoopback, 0x1112, kLoopback, 0xC350, uid));
    EXPECT_EQ(uid, 1000u);
    EXPECT_FALSE(psx::debug::socket_owner_in_table(kTable, kLoopback, 0xC351, kLoopback, 0x1112, uid));
    EXPECT_FALSE(psx::debug::socket_owner_in_table("", kLoopback, 0xC350, kLoopback, 0x1112, uid));
    EXPECT_FALSE(psx::debug::socket_owner_in_table("   1: 0100007F:C350 0100007F:1112 01 x\n", kLoopback, 0xC350,
                                                   kLoopback, 0x1112, uid));
}

TEST(LoopbackPeer, ARealConnectionOfThisProcessIsOurs) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = kLoopback;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    uid_t uid = 12345;
    EXPECT_TRUE(psx::debug::loopback_peer_uid(served, uid));
    EXPECT_EQ(uid, ::geteuid());
    for (int fd : {served, client, listener}) ::close(fd);
}

} // namespace
