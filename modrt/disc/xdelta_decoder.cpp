#include "modrt/disc/xdelta_decoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace VAVAdadizV4 {

namespace {

uint64_t steady_ms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reaps the child; false when waiting itself failed.
bool reap(pid_t pid, int& status) {
    for (;;) {
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

// The decoder leads a process group of its own: ending the group also ends whatever a
// wrapper script started.
DecodeOutcome stop_child(pid_t pid, DecodeOutcome why) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    reap(pid, status);
    return why;
}

} // namespace

DecoderWait default_decoder_wait() {
    DecoderWait w;
    w.now_ms = steady_ms;
    w.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    return w;
}

std::chrono::milliseconds decode_time_limit(uint64_t output_bytes) {
    constexpr uint64_t kChunk = uint64_t(16) << 20;
    return std::chrono::seconds(60) + std::chrono::seconds(output_bytes / kChunk);
}

DecodeOutcome run_xdelta_decode(const std::filesystem::path& decoder, const std::filesystem::path& source,
                                const std::filesystem::path& patch, const std::filesystem::path& output,
                                const DecoderWait& wait) {
    std::string args[] = {decoder.string(), "-f", "-n", "-d", "-s", source.string(), patch.string(), output.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // What this process printed so far comes before the child's lines.
    std::fflush(stdout);
    std::fflush(stderr);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return DecodeOutcome::cannot_start;
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // The decoder gets stdin, stdout, stderr and the files its arguments name, nothing else
    // this process holds open (a debug port, a card being written).
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return DecodeOutcome::cannot_start;
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // No process at all is a failure to start; a decoder that is there but cannot be run
    // is a decoder that failed, as a child whose exec failed would be.
    if (spawned == EAGAIN || spawned == ENOMEM) return DecodeOutcome::cannot_start;
    if (spawned != 0) return DecodeOutcome::failed;

    const auto now = wait.now_ms ? wait.now_ms : steady_ms;
    const uint64_t start = now();
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DecodeOutcome::ok : DecodeOutcome::failed;
        if (r < 0 && errno != EINTR) return stop_child(pid, DecodeOutcome::failed);
        if (wait.keep_going && !wait.keep_going()) return stop_child(pid, DecodeOutcome::canceled);
        if (now() - start >= uint64_t(wait.limit.count())) return stop_child(pid, DecodeOutcome::timed_out);
        if (wait.pause) wait.pause();
    }
}

const char* decode_failure_text(DecodeOutcome outcome) {
    switch (outcome) {
    case DecodeOutcome::cannot_start: return "cannot start trusted xdelta3 decoder";
    case DecodeOutcome::canceled: return "Preparation canceled.";
    default: return "trusted xdelta3 decoder failed";
    }
}

} // namespace VAVAdadizV4
