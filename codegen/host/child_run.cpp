/*
 * Starts external programs with posix_spawn and waits for them. path_lookup turns a program name
 * into a path, run_program spawns that path with the arguments unchanged, and its result folds
 * failure to start and abnormal exit into -1. command_text_for_log plays no part in running
 * anything.
 */
#include "codegen/host/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codegen/host/host_switches.h"
#include "codegen/host/host_text.h"

extern char** environ;

namespace codegen_host {
namespace {

bool executable_file(const std::string& path) {
    struct stat st;
    // The regular-file test matters because directories usually carry execute permission too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool path_lookup(const char* name, std::string* full) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/')) {
        if (!executable_file(name)) return false;
        if (full) *full = name;
        return true;
    }
    const char* path = env::path();
    std::string list = path ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry means the current directory: "/usr/bin::/opt" has one in the middle.
        // The result then gets a "./" in front, so looking it up again takes it as a path instead
        // of searching.
        std::string candidate = dir.empty() ? std::string(name) : dir + "/" + name;
        if (executable_file(candidate)) {
            if (full) *full = dir.empty() ? "./" + std::string(name) : candidate;
            return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool find_on_path(const char* name, char* out, size_t size) {
    if (!path_lookup(name, nullptr)) return false;
    return copy_text(out, size, name);
}

int run_program(const std::vector<std::string>& argv, ChildOutput output, const char* path_prefix) {
    if (argv.empty()) return -1;
    std::string program;
    // The lookup uses this process's own PATH. path_prefix changes only what the child sees, so a
    // program inside the prefix directory must be given by its path.
    if (!path_lookup(argv[0].c_str(), &program)) return -1;

    std::vector<char*> args;
    // These pointers borrow from argv, which outlives the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<std::string> env_strings;
    std::vector<char*> envp;
    char** child_env = environ;
    if (path_prefix) {
        const char* path = env::path();
        // The old PATH entry is left out, since a duplicate would leave it open which one the
        // child reads.
        for (char** e = environ; e && *e; ++e)
            if (std::strncmp(*e, "PATH=", 5) != 0) env_strings.emplace_back(*e);
        env_strings.push_back(std::string("PATH=") + path_prefix + ":" + (path ? path : ""));
        // Pointers are taken only after the list is complete, because growing the vector would
        // move the strings.
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        child_env = envp.data();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ChildOutput::Discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Standard error follows the already redirected standard output, so the order of these two
        // actions matters.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // The child gets the descriptors named above and nothing else of this process's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), child_env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string command_text_for_log(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        text += '\'';
        for (char c : a) {
            // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped
            // quote and reopens them: a'b becomes 'a'\''b'.
            if (c == '\'')
                text += "'\\''";
            else
                text += c;
        }
        text += '\'';
    }
    return text;
}

} // namespace codegen_host
