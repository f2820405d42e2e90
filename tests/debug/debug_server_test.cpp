// The debug server through its socket, in this process: an emulator thread that polls (or
// is held and does not), a loopback client, the waits shortened through the test seam.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "debug/server/debug_server.h"
#include "machine/kernel/scheduler.h"
#include "support/child_process.h"
#include "support/debug_client.h"

namespace {

using vdz_test::debug_request;

const std::string kPong = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const std::string kBusy = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

// Started once for the binary; every test shares the listener.
int server_port() {
    static const int port = [] {
        auto& w = psx::debug::server_waits();
        w.reply_wait_ms = 100;
        w.reply_waits = 3;
        w.line_deadline_ms = 300;
        const int p = vdz_test::free_loopback_port();
        debug_server_init(p);
        return p;
    }();
    return port;
}

// The emulator thread: polls while running, holds still otherwise.
class EmulatorThread {
  public:
    EmulatorThread()
        : thread_([this] {
              while (!stop_) {
                  if (polling_) debug_server_poll(0);
                  std::this_thread::yield();
              }
          }) {}
    ~EmulatorThread() {
        stop_ = true;
        thread_.join();
    }
    void hold() { polling_ = false; }
    void run() { polling_ = true; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> polling_{true};
    std::thread thread_;
};

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

class DebugServer : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = server_port();
        int listening = 0;
        debug_server_get_status(&listening, nullptr, nullptr);
        ASSERT_EQ(listening, 1);
    }
    int port_ = 0;
    EmulatorThread emu_;
};

TEST_F(DebugServer, PingIsAnsweredByTheIoThreadWithIdZero) {
    emu_.hold();
    const auto r = debug_request(port_, "{\"cmd\":\"ping\",\"id\":7}\n");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.bytes, kPong);
    EXPECT_EQ(r.bytes.size(), 48u);
}

struct LineCase {
    const char* name;
    std::string request;
    std::string want_prefix; // the whole reply when exact
    bool exact;
};

// What a client running as uid gets from a ping: in a child process of its own that takes
// that user before it connects. 1 for the pong, 0 for a connection closed with nothing.
int ping_as_user(int port, uid_t uid) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
        const char line[] = "{\"cmd\":\"ping\"}\n";
        if (::send(fd, line, sizeof line - 1, MSG_NOSIGNAL) < 0) ::_exit(0); // closed at once
        // No allocation here: another thread of the parent may have held the heap's lock.
        char got[256];
        size_t have = 0;
        for (ssize_t n; have < sizeof got && (n = ::recv(fd, got + have, sizeof got - have, 0)) > 0;) have += size_t(n);
        ::_exit(have == 0 ? 0 : have == kPong.size() && std::memcmp(got, kPong.data(), have) == 0 ? 1 : 5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Loopback keeps other machines out; the program's own user is the only one served.
TEST_F(DebugServer, OnlyTheProgramsOwnUserIsServed) {
    emu_.run();
    EXPECT_EQ(ping_as_user(port_, ::geteuid()), 1);
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user needs root";
    EXPECT_EQ(ping_as_user(port_, 65534), 0) << "a client of uid 65534 was served";
    EXPECT_EQ(ping_as_user(port_, ::geteuid()), 1) << "the refusal stopped the server";
}

// A program this process starts (as the autocompile starts its compilers) holds none of the
// server's sockets: they are close-on-exec. ls lists the descriptors it was given.
TEST_F(DebugServer, ItsSocketsDoNotReachAChildProgram) {
    emu_.hold();
    const auto r = vdz_test::run_child({"ls", "-l", "/proc/self/fd/"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out.find("socket:"), std::string::npos) << r.out;
}

TEST_F(DebugServer, RequestLinesReachTheTable) {
    const std::string head = "{\"cmd\":\"frame\",";
    std::string long_line = head + "\"pad\":\"" + std::string(8191 - head.size() - 8, 'x') + "\"";
    ASSERT_EQ(long_line.size(), 8191u);
    long_line += " \"id\":5}"; // past byte 8,191: cut off, so the id is 0
    long_line.resize(9000, ' ');
    const LineCase cases[] = {
        {"unknown", "{\"cmd\":\"GET_REGISTERS\",\"id\":3}\n", "{\"id\":3,\"ok\":false,\"error\":\"unknown command\"}\n",
         true},
        {"bare_ping", "ping\n", "{\"id\":0,\"ok\":true,\"frame\":", false},
        {"bare_with_cr", "frame \r\n", "{\"id\":0,\"ok\":true,\"frame\":", false},
        {"empty_line", "\n", "", true},
        {"nine_thousand", long_line, "{\"id\":0,\"ok\":true,\"frame\":", false},
        {"restore_window", "{\"cmd\":\"restore_trace_window\",\"id\":4}\n",
         "{\"id\":4,\"ok\":false,\"error\":\"missing byte_seq\"}\n", true},
        {"two_lines", "{\"cmd\":\"probe_trace\",\"id\":2}\n",
         "{\"id\":2,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[\n]}\n", true},
    };
    for (const LineCase& c : cases) {
        const auto r = debug_request(port_, c.request);
        EXPECT_TRUE(r.closed) << c.name;
        if (c.exact)
            EXPECT_EQ(r.bytes, c.want_prefix) << c.name;
        else
            EXPECT_EQ(r.bytes.rfind(c.want_prefix, 0), 0u) << c.name << ": " << r.bytes;
    }
}

TEST_F(DebugServer, PingAnswersEvenWhileTheEmulatorIsHeld) {
    emu_.hold();
    EXPECT_EQ(debug_request(port_, "{\"cmd\":\"frame\",\"id\":1}\n").bytes, kBusy);
    EXPECT_EQ(debug_request(port_, "{\"cmd\":\"ping\"}\n").bytes, kPong);
    emu_.run();
    const auto r = debug_request(port_, "{\"cmd\":\"frame\",\"id\":2}\n");
    EXPECT_EQ(r.bytes.rfind("{\"id\":2,\"ok\":true,\"frame\":", 0), 0u) << r.bytes;
}

// The abandoned request finishes only after the next one is posted: its reply must not
// answer the newer request.
std::mutex g_gate_mutex;
std::condition_variable g_gate;
bool g_gate_open = false;
std::atomic<int> g_taken{0};

TEST_F(DebugServer, ALateReplyNeverAnswersTheNextRequest) {
    g_gate_open = false;
    g_taken = 0;
    psx::debug::server_waits().request_taken = [] {
        if (g_taken++ != 0) return;
        std::unique_lock<std::mutex> lock(g_gate_mutex);
        g_gate.wait(lock, [] { return g_gate_open; });
    };
    const uint64_t before = psx::debug::requests_posted();
    EXPECT_EQ(debug_request(port_, "{\"cmd\":\"frame\",\"id\":11}\n").bytes, kBusy);
    std::string second;
    std::thread client([&] { second = debug_request(port_, "{\"cmd\":\"sreg_trace_stats\",\"id\":12}\n").bytes; });
    while (psx::debug::requests_posted() < before + 2) std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(g_gate_mutex);
        g_gate_open = true;
    }
    g_gate.notify_all();
    client.join();
    psx::debug::server_waits().request_taken = nullptr;
    EXPECT_EQ(second, "{\"id\":12,\"ok\":true,\"total\":0,\"available\":0,\"capacity\":262144}\n");
}

TEST_F(DebugServer, ASilentClientIsClosedAndTheNextServed) {
    const auto silent = vdz_test::debug_silent(port_);
    EXPECT_TRUE(silent.closed);
    EXPECT_EQ(silent.bytes, "");
    const auto r = debug_request(port_, "{\"cmd\":\"frame\",\"id\":6}\n");
    EXPECT_EQ(r.bytes.rfind("{\"id\":6,\"ok\":true", 0), 0u) << r.bytes;
}

TEST_F(DebugServer, GteStateListsBothRegisterFiles) {
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(debug_request(port_, "{\"cmd\":\"gte_state\",\"id\":8}\n").bytes,
              "{\"id\":8,\"ok\":false,\"error\":\"no cpu\"}\n");
    static CPUState cpu{};
    for (int i = 0; i < 32; ++i) {
        cpu.gte_ctrl[i] = 0xC0000000u + i;
        cpu.gte_data[i] = 0xD0000000u + i;
    }
    debug_server_set_cpu(&cpu);
    const std::string r = debug_request(port_, "{\"cmd\":\"gte_state\",\"id\":9}\n").bytes;
    debug_server_set_cpu(nullptr);
    const size_t ctrl = r.find("\"gte_ctrl\":["), data = r.find("\"gte_data\":[");
    ASSERT_NE(ctrl, std::string::npos) << r;
    ASSERT_NE(data, std::string::npos) << r;
    EXPECT_EQ(count(r.substr(ctrl, data - ctrl), "\"0x"), 32u);
    EXPECT_EQ(count(r.substr(data), "\"0x"), 32u);
    EXPECT_NE(r.find("\"0xC000001F\"],\"gte_data\":[\"0xD0000000\""), std::string::npos) << r;
}

// Commands run straight through the dispatcher, as a poll runs them.
TEST(DebugCommands, ThreadContextRingListsTheNewest256) {
    EXPECT_EQ(psx::debug::run_request("{\"cmd\":\"thread_ctx_ring\",\"id\":1}"),
              "{\"id\":1,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
    for (uint32_t s = 0; s < 300; ++s) {
        PsxThreadCtxEntry& e = g_thread_ctx_ring[s % 256];
        e = PsxThreadCtxEntry{};
        e.seq = s;
        e.op = s & 1;
        e.tcb = 0x80100000u + s;
    }
    g_thread_ctx_ring_seq = 300;
    const std::string r = psx::debug::run_request("{\"cmd\":\"thread_ctx_ring\",\"count\":300}");
    g_thread_ctx_ring_seq = 0;
    EXPECT_EQ(r.rfind("{\"id\":0,\"ok\":true,\"total\":300,\"available\":256,\"entries\":[{\"seq\":44,", 0), 0u) << r;
    EXPECT_EQ(count(r, "\"seq\":"), 256u);
    EXPECT_NE(r.find("{\"seq\":299,\"frame\":0,\"op\":\"restore\",\"tcb\":\"0x8010012B\""), std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 4), "}]}\n") << "one line feed, not two";
    EXPECT_EQ(psx::debug::run_request("{\"cmd\":\"thread_ctx_ring\",\"count\":-3}"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}\n");
}

TEST(DebugCommands, FixedEmptyReplies) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"cmd\":\"restore_trace_window\",\"byte_seq\":12}",
         "{\"id\":0,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":12,\"entries\":[],\"emitted\":0}\n"},
        {"{\"cmd\":\"restore_trace_window\",\"byte_seq\":-1}",
         "{\"id\":0,\"ok\":false,\"error\":\"missing byte_seq\"}\n"},
        {"{\"cmd\":\"gte_intpl_dump\",\"offset\":-5}",
         "{\"id\":0,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"gte_intpl_dump\",\"offset\":7}",
         "{\"id\":0,\"ok\":true,\"total\":0,\"emitted\":0,\"offset\":7,\"entries\":[]}\n"},
        {"{\"cmd\":\"gte_frame_stats\",\"frames\":10000}", "{\"id\":0,\"ok\":true,\"emitted\":0,\"frames\":[]}\n"},
        {"{\"cmd\":\"gte_latch_dump\"}", "{\"id\":0,\"ok\":true,\"latch_total\":0,\"emitted\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"sreg_trace_find\",\"id\":3}",
         "{\"id\":3,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}\n"},
        {"{\"cmd\":\"thread_trace_clear\",\"id\":4}", "{\"id\":4,\"ok\":true}\n"},
        {"{\"cmd\":\"Frame\",\"id\":5}", "{\"id\":5,\"ok\":false,\"error\":\"unknown command\"}\n"},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(psx::debug::run_request(line), want) << line;
}

} // namespace
