// Port probes against UDP sockets the test holds; endpoint texts by hand.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "launcher/net/udp_ports.h"

namespace {

// Holds 0.0.0.0:port over UDP for its lifetime.
class HeldPort {
  public:
    explicit HeldPort(int port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)port);
        held_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~HeldPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

TEST(UdpPorts, ProbesSeeHeldPorts) {
    {
        HeldPort busy(7778);
        ASSERT_TRUE(busy.held());
        EXPECT_EQ(launcher_udp_port_available(7778), 0);
        char buf[32] = "junk";
        EXPECT_EQ(launcher_udp_prepare_guest_bind(buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "0.0.0.0:7779");
        char small[15] = "junk";
        EXPECT_EQ(launcher_udp_prepare_guest_bind(small, sizeof small), -1);
        EXPECT_EQ(launcher_udp_prepare_guest_bind(nullptr, 64), -1);
        EXPECT_EQ(launcher_udp_find_free_port(7778, 1), -1);
        EXPECT_EQ(launcher_udp_find_free_port(7778, 2), 7779);
    }
    // The probe closed its socket: the port is free again for whoever binds it next.
    EXPECT_EQ(launcher_udp_port_available(7778), 1);
    HeldPort again(7778);
    EXPECT_TRUE(again.held());

    for (int bad : {0, -1, 65536, 100000}) EXPECT_EQ(launcher_udp_port_available(bad), 0) << bad;
}

TEST(UdpPorts, SearchStopsAtTheLastPort) {
    {
        HeldPort top(65535);
        ASSERT_TRUE(top.held());
        EXPECT_EQ(launcher_udp_find_free_port(65535, 32), -1);
        EXPECT_EQ(launcher_udp_find_free_port(65534, 32), 65534);
    }
    EXPECT_EQ(launcher_udp_find_free_port(65535, 32), 65535);
    // Out-of-range starts begin at 7777; tries of 0 mean 32.
    HeldPort game(7777);
    ASSERT_TRUE(game.held());
    EXPECT_EQ(launcher_udp_find_free_port(0, 1), -1);
    EXPECT_EQ(launcher_udp_find_free_port(70000, 0), 7778);
}

TEST(UdpPorts, EndpointPort) {
    const struct {
        const char* text;
        int port;
    } cases[] = {{"1.2.3.4:80", 80},  {"1.2.3.4", 7777},
                 {"1.2.3.4:", 7777},  {"1.2.3.4:70000", 7777},
                 {"::1", 1},          {"host:65535", 65535},
                 {"host:0", 7777},    {"host:-5", 7777},
                 {"host:12ab", 7777}, {"", 7777},
                 {nullptr, 7777},     {"a:99999999999999999999", 7777}};
    for (const auto& c : cases) EXPECT_EQ(launcher_endpoint_port(c.text), c.port) << (c.text ? c.text : "null");
}

TEST(UdpPorts, EndpointSetPort) {
    const std::string host63(63, 'h'), host70(70, 'h');
    const struct {
        std::string before;
        size_t size;
        int port;
        int result;
        std::string after;
    } cases[] = {
        {"", 64, 9000, 0, "0.0.0.0:9000"},
        {":5", 64, 9000, 0, "0.0.0.0:9000"},
        {"abc", 64, 9000, 0, "abc:9000"},
        {"abc:1", 64, 9000, 0, "abc:9000"},
        {"::1", 64, 9000, 0, "::9000"},
        {"abc:1", 3, 9000, -1, "abc:1"},
        {"abc:1", 64, 0, -1, "abc:1"},
        {"abc:1", 64, 65536, -1, "abc:1"},
        {"abc:1", 8, 9000, -1, "abc:1"},
        {"abc:1", 9, 9000, 0, "abc:9000"},
        {host70 + ":1", 96, 80, 0, host63 + ":80"},
        {host70, 96, 80, 0, host63 + ":80"},
    };
    for (const auto& c : cases) {
        char buf[128];
        std::memset(buf, 0, sizeof buf);
        std::memcpy(buf, c.before.c_str(), c.before.size() + 1);
        EXPECT_EQ(launcher_endpoint_set_port(buf, c.size, c.port), c.result) << c.before << " " << c.size;
        EXPECT_EQ(std::string(buf), c.after) << c.before << " " << c.size;
    }
    EXPECT_EQ(launcher_endpoint_set_port(nullptr, 64, 9000), -1);
}

} // namespace
