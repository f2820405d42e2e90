/*
 * Passes debug requests from a socket thread to the emulator thread and the replies back, through
 * one shared slot in s_srv. serve() posts a line under the mutex with a new ticket and sleeps;
 * debug_server_poll() takes it, runs the handler outside the mutex, and marks the slot replied if
 * the ticket still matches. Handlers write through debug_server_send_fmt() and
 * debug_server_send_line(), which add to the reply only while in_command is set.
 * debug_server_init() must come first, since it creates the mutex and the thread, and
 * debug_server_shutdown() joins that thread before it closes the listener.
 */
#include "debug/server/debug_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/rings/debug_hooks.h"
#include "debug/timing/guest_cycle_profile.h"
#include "debug/server/loopback_peer.h"
#include "debug/server/output_path.h"
#include "debug/timing/phase_sampler.h"
#include "debug/server/server_arming.h"
#include "debug/server/server_rings.h"
#include "machine/clock/lockstep.h"
#include "machine/core/post_mortem.h"

namespace psx::debug {
namespace {

constexpr int kDefaultPort = 4370;
// Counts the terminating NUL, so the longest request is 8,191 bytes.
constexpr size_t kRequestBytes = 8192;
constexpr size_t kReplyStart = 65536;
// Ten doublings of kReplyStart land exactly here: 64 KiB times 1,024 is 64 MiB.
constexpr size_t kReplyLimit = size_t{64} << 20;
constexpr size_t kSendChunk = size_t{1} << 20;
constexpr int kSendTotalMs = 15000;
constexpr int kSelectMs = 200;
constexpr int kBackoffMs = 5;
constexpr char kPong[] = "{\"id\":0,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
constexpr char kBusy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

ServerWaits s_waits;

// serve() moves the slot to kPosted, the poll back to kIdle when it takes the request and to
// kReplied when it has run, and serve() to kIdle once the reply is sent. kIdle therefore also
// covers the time a command is running.
enum HandOff { kIdle = 0, kPosted = 1, kReplied = 2 };

struct Server {
    int listen_fd = -1;
    int port = kDefaultPort;
    int last_error = 0;
    std::atomic<int> running{0};
    std::thread io;
    // Created at the first start; a poll before it returns at once.
    std::unique_ptr<std::mutex> mutex;
    std::condition_variable posted, replied;
    int state = kIdle;
    // Each posted request has its own ticket: a poll's reply counts only while the request
    // it ran is still the posted one, so a late reply never answers a newer request.
    uint64_t ticket = 0;
    char request[kRequestBytes] = {};
    std::vector<char> reply; // capacity grows, never shrinks
    size_t reply_len = 0;
    // Gates append_reply() and makes a poll from inside a command return at once.
    bool in_command = false;
    uint64_t running_ticket = 0; // the posted request the running command answers, 0 for none
    bool delivered = false;      // its reply was handed over before the command ended
    std::atomic<uint64_t> stall_ms{0};
};
// Never destroyed: an exit that skips the shutdown must not meet a joinable thread.
Server& s_srv = *new Server;

uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Adds one piece to the reply and ends it with a line feed if it has none. Outside a command it
// does nothing, and a piece that would push the buffer past kReplyLimit is dropped whole while the
// earlier ones stay.
void append_reply(const char* text, size_t n) {
    if (!s_srv.in_command) return;
    const bool ends_lf = n > 0 && text[n - 1] == '\n';
    // The 2 spare bytes are for the added line feed and the NUL: "hello" on an empty reply needs 7
    // and leaves reply_len at 6, as the NUL is not counted.
    const size_t need = s_srv.reply_len + n + 2;
    if (need > s_srv.reply.size()) {
        size_t cap = s_srv.reply.empty() ? kReplyStart : s_srv.reply.size();
        while (cap < need) cap *= 2;
        if (cap > kReplyLimit) return;
        try {
            s_srv.reply.resize(cap);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    std::memcpy(s_srv.reply.data() + s_srv.reply_len, text, n);
    s_srv.reply_len += n;
    if (!ends_lf) s_srv.reply[s_srv.reply_len++] = '\n';
    s_srv.reply[s_srv.reply_len] = '\0';
}

// The request line into name and id, then the table's handler (or the refusal).
void run_line(const char* line) {
    if (!*line) return;
    char name[64];
    // A line without a "cmd" string is taken as a bare command name, cut to 63 characters and
    // stripped of trailing blanks, so "regs \r" looks up "regs".
    if (!json_get_str(line, "cmd", name, sizeof name)) {
        std::strncpy(name, line, sizeof name - 1);
        name[sizeof name - 1] = '\0';
        size_t n = std::strlen(name);
        while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\r')) name[--n] = '\0';
    }
    const long long id_value = json_get_int(line, "id", 0);
    const int id = static_cast<int>(id_value);
    if (const DebugCommand* c = find_command(name)) {
        ls_suppress_begin();
        c->handler(id, line);
        ls_suppress_end();
    } else {
        send_error(id, "unknown command");
    }
}

// Sends the whole buffer or returns false. The peer may have received part of it by then.
bool send_all_blocking(int fd, const char* data, size_t len) {
    const uint64_t start = now_ms();
    const int flags = fcntl(fd, F_GETFL, 0);
    // In blocking mode with a send time-out, a full socket buffer makes send() wait up to 2
    // seconds instead of failing at once. The old flags are put back at the end.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    size_t sent = 0;
    // The 15-second budget is checked between chunks only, so the last send() can run past it by
    // its own time-out.
    while (sent < len && now_ms() - start <= static_cast<uint64_t>(kSendTotalMs)) {
        const size_t chunk = len - sent < kSendChunk ? len - sent : kSendChunk;
        const ssize_t n = ::send(fd, data + sent, chunk, MSG_NOSIGNAL);
        if (n < 1) break;
        sent += static_cast<size_t>(n);
        // serve() sends replies with the mutex held, so the emulator thread may be blocked in its
        // poll meanwhile and unable to give the heartbeat itself.
        starvation_watchdog_heartbeat();
    }
    if (flags >= 0) fcntl(fd, F_SETFL, flags);
    s_srv.stall_ms += now_ms() - start;
    return sent == len;
}

// Waits up to ms for fd to be readable: 1 readable, 0 time-out, -1 error.
int wait_readable(int fd, int ms) {
    fd_set set;
    FD_ZERO(&set);
    // FD_SET on a descriptor of FD_SETSIZE or more writes outside the set, so callers must check
    // the range first, as io_thread_main() does.
    FD_SET(fd, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int r = ::select(fd + 1, &set, nullptr, nullptr, &tv);
    // An interrupted wait counts as a time-out, which sends the callers back round their loops to
    // check running again.
    if (r < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    return r > 0 ? 1 : 0;
}

// One request line, or false when the peer closed, failed, or sent no line in time.
bool read_request(int fd, std::string& line) {
    char buf[kRequestBytes];
    size_t held = 0;
    // One deadline for the whole line: a peer that sends a byte now and then does not extend it.
    const uint64_t deadline = now_ms() + static_cast<uint64_t>(s_waits.line_deadline_ms);
    while (s_srv.running.load()) {
        const int64_t left = static_cast<int64_t>(deadline) - static_cast<int64_t>(now_ms());
        if (left <= 0) return false;
        // Waits in slices of at most 200 ms so that a shutdown is noticed soon. With 50 ms left,
        // the slice is 50 ms.
        const int r = wait_readable(fd, left < kSelectMs ? static_cast<int>(left) : kSelectMs);
        if (r < 0) return false;
        if (r == 0) continue;
        // One byte of the buffer stays free, which keeps the line plus its NUL within
        // Server::request.
        const ssize_t n = ::recv(fd, buf + held, kRequestBytes - 1 - held, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        held += static_cast<size_t>(n);
        // The first line feed ends the request, and bytes received after it are dropped.
        if (const void* lf = std::memchr(buf, '\n', held)) {
            size_t len = static_cast<size_t>(static_cast<const char*>(lf) - buf);
            if (len > 0 && buf[len - 1] == '\r') --len;
            line.assign(buf, len);
            return true;
        }
        // A full buffer without a line feed is taken as the request as it stands, 8,191 bytes
        // long, and the rest is not read.
        if (held == kRequestBytes - 1) {
            size_t len = held;
            if (buf[len - 1] == '\r') --len;
            line.assign(buf, len);
            return true;
        }
    }
    return false;
}

// Answers one connection. An empty line gets no reply, and the caller closes the descriptor.
void serve(int fd) {
    std::string line;
    if (!read_request(fd, line) || line.empty()) return;
    // Answered here without the emulator thread, so a ping works even when that thread is frozen.
    // The quoted word may stand anywhere in the line.
    if (line.find("\"ping\"") != std::string::npos) {
        send_all_blocking(fd, kPong, sizeof kPong - 1);
        return;
    }
    std::unique_lock<std::mutex> lock(*s_srv.mutex);
    std::memcpy(s_srv.request, line.c_str(), line.size() + 1);
    s_srv.state = kPosted;
    // The new ticket also disowns a command that is still running for an earlier request.
    const uint64_t mine = ++s_srv.ticket;
    s_srv.posted.notify_all();
    // With the defaults this is 30 waits of 1,000 ms, about 30 seconds. wait_for() releases the
    // mutex, which lets the poll take the request, and an early wake-up uses up one of the waits.
    for (int i = 0; i < s_waits.reply_waits && s_srv.state != kReplied && s_srv.running.load(); ++i)
        s_srv.replied.wait_for(lock, std::chrono::milliseconds(s_waits.reply_wait_ms));
    if (s_srv.state == kReplied && s_srv.ticket == mine) {
        if (s_srv.reply_len) send_all_blocking(fd, s_srv.reply.data(), s_srv.reply_len);
        s_srv.state = kIdle;
        s_srv.replied.notify_all(); // a command that ends the process waits for its reply to go out
    } else {
        // The slot is left as it is, so a request that was not yet taken can still run at a later
        // poll, unless a new one replaces it first.
        send_all_blocking(fd, kBusy, sizeof kBusy - 1);
    }
}

// Serves connections one after another; while one is being served, others wait in the listen
// queue.
void io_thread_main() {
    pthread_setname_np(pthread_self(), "psx-dbg-io");
    while (s_srv.running.load()) {
        const int lfd = s_srv.listen_fd;
        // An unusable descriptor is retried after a short sleep, which keeps the loop from
        // spinning.
        if (lfd < 0 || lfd >= FD_SETSIZE) {
            sleep_ms(kBackoffMs);
            continue;
        }
        const int r = wait_readable(lfd, kSelectMs);
        if (r == 0) continue;
        if (r < 0) {
            sleep_ms(kBackoffMs);
            continue;
        }
        // Close-on-exec from the start: a compiler child started meanwhile must not hold it.
        const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        // The listener is non-blocking, so a client that left between select() and accept4() gives
        // an error here instead of holding the thread.
        if (fd < 0) {
            sleep_ms(kBackoffMs);
            continue;
        }
        // Loopback keeps other machines out, not this machine's other accounts: the server
        // reads the screen, writes files into the player's folder and quits the game.
        uid_t peer = 0;
        const bool known = loopback_peer_uid(fd, peer);
        if (!known || peer != ::geteuid()) {
            if (known)
                std::printf("vavadadiz: debug server refused a connection from user %u (only user %u may connect)\n",
                            static_cast<unsigned>(peer), static_cast<unsigned>(::geteuid()));
            else
                std::printf("vavadadiz: debug server refused a connection whose user cannot be told\n");
            std::fflush(stdout);
            ::close(fd);
            continue;
        }
        const int flags = fcntl(fd, F_GETFL, 0);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
            ::close(fd);
            sleep_ms(kBackoffMs);
            continue;
        }
        // A descriptor too large for an fd_set is closed without an answer.
        if (fd < FD_SETSIZE) serve(fd);
        ::close(fd);
    }
}

// Stores listen_fd only after every checked step has worked, so on failure it stays -1 and the
// status functions report not listening.
bool open_listener(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        s_srv.last_error = errno;
        std::printf("vavadadiz: debug server socket() FAILED\n");
        std::fflush(stdout);
        return false;
    }
    const int one = 1;
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        s_srv.last_error = errno;
        std::printf("vavadadiz: debug server bind(%d) FAILED\n", port);
        std::fflush(stdout);
        ::close(fd);
        return false;
    }
    (void)::listen(fd, 16);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        s_srv.last_error = errno;
        ::close(fd);
        return false;
    }
    s_srv.listen_fd = fd;
    return true;
}

} // namespace

const CPUState* bound_cpu() { return debug_cpu_ptr; }
ServerWaits& server_waits() { return s_waits; }

uint64_t requests_posted() {
    if (!s_srv.mutex) return 0;
    std::lock_guard<std::mutex> lock(*s_srv.mutex);
    return s_srv.ticket;
}

// Runs on the calling thread without the slot, the mutex or a ticket, so nothing goes to the
// socket. A null line counts as empty and gives an empty reply.
std::string run_request(const char* line) {
    const bool outer = s_srv.in_command;
    const size_t saved_len = s_srv.reply_len;
    s_srv.reply_len = 0;
    s_srv.in_command = true;
    run_line(line ? line : "");
    std::string out(s_srv.reply.empty() ? "" : std::string(s_srv.reply.data(), s_srv.reply_len));
    s_srv.in_command = outer;
    s_srv.reply_len = outer ? saved_len : 0;
    return out;
}

} // namespace psx::debug

using psx::debug::s_srv;

extern "C" {

// A second call while listening still stores a positive port, sets the output folder and runs
// arm_before_socket(), but the open listener keeps its old port.
void debug_server_init(int port) {
    if (port > 0) s_srv.port = port;
    psx::debug::output_folder_set_to_cwd();
    psx::debug::arm_before_socket();
    if (s_srv.listen_fd >= 0) return; // already listening
    if (!psx::debug::open_listener(s_srv.port)) return;
    std::printf("vavadadiz: debug server LISTENING on 127.0.0.1:%d\n", s_srv.port);
    std::fflush(stdout);
    phase_sampler_start();
    // Must exist before the thread starts, because serve() locks it without a null check.
    if (!s_srv.mutex) s_srv.mutex = std::make_unique<std::mutex>();
    if (s_srv.reply.empty()) s_srv.reply.resize(psx::debug::kReplyStart);
    if (!s_srv.io.joinable()) {
        // Set before the thread is created; otherwise its loop could see 0 and end at once.
        s_srv.running = 1;
        try {
            s_srv.io = std::thread(psx::debug::io_thread_main);
        } catch (const std::system_error&) {
            s_srv.running = 0;
        }
    }
    psx::debug::server_rings_allocate();
    psx::debug::arm_after_rings();
}

void debug_server_poll(int) {
    starvation_watchdog_heartbeat();
    // A command may itself reach a poll. Running a second request there would write into the reply
    // buffer of the first.
    if (!s_srv.mutex || s_srv.in_command) return;
    char line[psx::debug::kRequestBytes];
    uint64_t mine = 0;
    {
        std::lock_guard<std::mutex> lock(*s_srv.mutex);
        if (s_srv.state != psx::debug::kPosted) return;
        // The private copy lets the I/O thread post the next request while this one runs.
        std::memcpy(line, s_srv.request, sizeof line);
        line[sizeof line - 1] = '\0';
        mine = s_srv.ticket;
        // Taken: a later poll does not run it again unless the I/O thread posts anew.
        s_srv.state = psx::debug::kIdle;
    }
    if (psx::debug::s_waits.request_taken) psx::debug::s_waits.request_taken();
    s_srv.reply_len = 0;
    s_srv.in_command = true;
    s_srv.running_ticket = mine;
    s_srv.delivered = false;
    psx::debug::run_line(line);
    s_srv.in_command = false;
    s_srv.running_ticket = 0;
    std::lock_guard<std::mutex> lock(*s_srv.mutex);
    // The reply counts only if nothing newer was posted. If request 7 runs for 40 seconds, its
    // client has had the busy reply after about 30 and request 8 may be posted; the ticket is then
    // 8, the reply to 7 is dropped, and the next poll runs 8.
    if (!s_srv.delivered && s_srv.ticket == mine && s_srv.state == psx::debug::kIdle) {
        s_srv.state = psx::debug::kReplied;
        s_srv.replied.notify_all();
    }
}

void debug_server_deliver_reply_now(int wait_ms) {
    // running_ticket is 0 for a command started by run_request() outside a poll, which has no
    // client waiting.
    if (!s_srv.mutex || !s_srv.in_command || s_srv.running_ticket == 0) return;
    const uint64_t mine = s_srv.running_ticket;
    std::unique_lock<std::mutex> lock(*s_srv.mutex);
    if (s_srv.ticket != mine || s_srv.state != psx::debug::kIdle) return;
    s_srv.state = psx::debug::kReplied;
    // Tells the poll not to mark the same reply a second time when the command returns after all.
    s_srv.delivered = true;
    s_srv.replied.notify_all();
    // Ends when serve() has sent the reply and left kReplied, when a newer request is posted, or
    // after wait_ms.
    s_srv.replied.wait_for(lock, std::chrono::milliseconds(wait_ms),
                           [mine] { return s_srv.ticket != mine || s_srv.state != psx::debug::kReplied; });
}

void debug_server_send_fmt(const char* fmt, ...) {
    if (!s_srv.in_command || !fmt) return;
    static char area[65536];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    // The first vsnprintf() uses up ap, so the second pass for long text needs its own copy.
    va_copy(again, ap);
    const int n = std::vsnprintf(area, sizeof area, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    // vsnprintf() returns the length without the NUL: 65,535 characters still fit the area, while
    // 65,536 take the second pass into a vector of n + 1 bytes.
    if (static_cast<size_t>(n) < sizeof area) {
        va_end(again);
        psx::debug::append_reply(area, static_cast<size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    va_end(again);
    psx::debug::append_reply(big.data(), static_cast<size_t>(n));
}

void debug_server_send_line(const char* text) {
    if (text) psx::debug::append_reply(text, std::strlen(text));
}

void debug_server_get_status(int* listening, int* port, int* last_error) {
    if (listening) *listening = s_srv.listen_fd >= 0;
    if (port) *port = s_srv.port;
    if (last_error) *last_error = s_srv.last_error;
}

int debug_server_is_running(void) { return s_srv.listen_fd >= 0; }
int debug_server_port(void) { return s_srv.port; }
int debug_server_is_connected(void) { return 0; }
uint64_t debug_server_get_tcp_stall_ms(void) { return s_srv.stall_ms.load(); }
uint64_t debug_server_get_tcp_drops(void) { return 0; }

void debug_server_shutdown(void) {
    s_srv.running = 0;
    if (s_srv.io.joinable()) {
        {
            // running is already 0, so taking the mutex here means serve() is either asleep and
            // gets the wake-up, or will see the 0 before it waits.
            std::lock_guard<std::mutex> lock(*s_srv.mutex);
            s_srv.replied.notify_all();
        }
        // May last as long as a send in progress. Only after it can the listener be closed, as the
        // thread reads listen_fd until it ends.
        s_srv.io.join();
    }
    if (s_srv.listen_fd >= 0) ::close(s_srv.listen_fd);
    s_srv.listen_fd = -1;
}

void debug_server_set_cpu(CPUState* cpu) {
    debug_cpu_ptr = cpu;
    guest_cycle_profile_install();
}
// Register 31 is the return address and 29 the stack pointer in the MIPS convention. Both read 0
// before a CPU is registered.
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[29] : 0; }
void debug_server_log_call_entry_fn(uint32_t addr) { g_psx_last_fn_entry = addr; }

void debug_server_wait_if_paused(int) {}
void debug_server_log_restore_event(uint32_t, uint32_t, uint32_t) {}
void debug_server_log_thread_event(uint32_t, CPUState*, uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_dispatch(uint32_t, uint32_t) {}
void debug_server_log_probe(uint32_t, uint32_t) {}
void debug_server_trace_mmio_read(uint32_t, uint32_t, uint32_t) {}
void debug_server_trace_mmio_write(uint32_t, uint32_t, uint32_t) {}
void debug_server_log_sio_write(uint32_t, uint32_t) {}
void debug_server_log_call_entry_cpu(CPUState*, uint32_t) {}
void debug_server_cyc_observe(uint32_t, uint64_t) {}
void debug_server_trace_write_check(uint32_t, uint32_t, uint32_t) {}
void debug_server_check_watchpoints(uint32_t, uint32_t, uint32_t) {}

} // extern "C"
