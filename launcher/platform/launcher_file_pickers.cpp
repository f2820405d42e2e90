#include "launcher/platform/launcher_file_pickers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_switches.h"
#include "platform/platform.h"

extern char** environ;

namespace {

enum class Tool { None, Zenity, Kdialog };
enum class Kind { Open, Folder, Save };

struct Dialog {
    Kind kind = Kind::Open;
    const char* title = "";
    std::string start;
    const char* const* patterns = nullptr;
    int pattern_count = 0;
    const char* description = nullptr;
};

std::string find_on_path(const char* name) {
    const std::string dirs = psx::switches::kLauncherSwitches.program_path.get().value_or("");
    if (dirs.empty()) return {};
    size_t pos = 0;
    while (pos <= dirs.size()) {
        const size_t end = dirs.find(':', pos);
        const std::string dir = dirs.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st {};
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return {};
}

Tool find_tool(std::string* program) {
    if (std::string p = find_on_path("zenity"); !p.empty()) {
        *program = p;
        return Tool::Zenity;
    }
    if (std::string p = find_on_path("kdialog"); !p.empty()) {
        *program = p;
        return Tool::Kdialog;
    }
    return Tool::None;
}

std::vector<std::string> usable_patterns(const Dialog& d) {
    std::vector<std::string> out;
    for (int i = 0; d.patterns && i < d.pattern_count; ++i)
        if (d.patterns[i] && *d.patterns[i]) out.emplace_back(d.patterns[i]);
    return out;
}

std::vector<std::string> dialog_argv(Tool tool, const std::string& program, const Dialog& d) {
    std::vector<std::string> argv{program};
    const std::vector<std::string> pats = usable_patterns(d);
    std::string joined;
    for (const std::string& p : pats) joined += (joined.empty() ? "" : " ") + p;
    const std::string desc = d.description && *d.description ? d.description : "Files";
    if (tool == Tool::Zenity) {
        argv.push_back("--file-selection");
        argv.push_back(std::string("--title=") + d.title);
        if (d.kind == Kind::Folder) argv.push_back("--directory");
        if (d.kind == Kind::Save) argv.push_back("--save");
        if (!d.start.empty()) argv.push_back("--filename=" + d.start + (d.kind == Kind::Folder ? "/" : ""));
        if (!pats.empty()) argv.push_back("--file-filter=" + desc + " | " + joined);
        return argv;
    }
    argv.push_back("--title");
    argv.push_back(d.title);
    argv.push_back(d.kind == Kind::Folder ? "--getexistingdirectory"
                   : d.kind == Kind::Save ? "--getsavefilename"
                                          : "--getopenfilename");
    argv.push_back(d.start.empty() ? "." : d.start);
    if (d.kind != Kind::Folder && !pats.empty()) argv.push_back(desc + " (" + joined + ")");
    return argv;
}

// The dialog's answer: its first output line; empty when it was cancelled or failed.
std::string run_dialog(const Dialog& d) {
    std::string program;
    const Tool tool = find_tool(&program);
    if (tool == Tool::None) return {};
    const std::vector<std::string> args = dialog_argv(tool, program, d);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The child gets the descriptors named above and nothing else of this process's.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (rc == 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0) {
                text.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    close(out[0]);
    if (rc != 0) return {};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const size_t eol = text.find('\n');
    if (eol != std::string::npos) text.resize(eol);
    return text;
}

// -1 bad buffer, 0 cancelled, 1 picked.
int pick(const Dialog& d, char* buffer, int size) {
    if (!buffer || size <= 0) return -1;
    buffer[0] = '\0';
    const std::string path = run_dialog(d);
    if (path.empty()) return 0;
    copy_str(buffer, static_cast<size_t>(size), path.c_str());
    return 1;
}

const char* or_default(const char* title, const char* fallback) { return title && *title ? title : fallback; }

bool ends_with_ignoring_case(const std::string& text, const std::string& tail) {
    if (tail.size() > text.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char a = text[text.size() - tail.size() + i], b = tail[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

} // namespace

int launcher_native_file_picker_available() {
    std::string program;
    return find_tool(&program) != Tool::None ? 1 : 0;
}

bool launcher_file_filter_accepts(const char* path, const char* const* patterns, int pattern_count) {
    const std::string full = path ? path : "";
    const size_t slash = full.rfind('/');
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int i = 0; patterns && i < pattern_count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
        const std::string pat = p;
        if (!ext.empty() && pat.size() > 2 && pat.compare(0, 2, "*.") == 0 && pat.size() == ext.size() + 1 &&
            ends_with_ignoring_case(pat, ext))
            return true;
    }
    return false;
}

int launcher_pick_rom(char* buffer, int size) {
    Dialog d;
    d.title = "Select game file";
    return pick(d, buffer, size) == 1 ? 1 : 0;
}

int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, int size) {
    Dialog d;
    d.kind = Kind::Folder;
    d.title = or_default(title, "Select folder");
    d.start = start_folder ? start_folder : "";
    return pick(d, buffer, size);
}

int launcher_try_pick_folder(const char* title, char* buffer, int size) {
    return launcher_try_pick_folder_in(title, nullptr, buffer, size);
}

int launcher_pick_folder(const char* title, char* buffer, int size) {
    return launcher_try_pick_folder(title, buffer, size) == 1 ? 1 : 0;
}

int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* description, char* buffer, int size) {
    Dialog d;
    d.title = or_default(title, "Select file");
    d.patterns = patterns;
    d.pattern_count = pattern_count > 0 ? pattern_count : 0;
    d.description = description;
    const int r = pick(d, buffer, size);
    if (r != 1 || d.pattern_count == 0) return r;
    if (launcher_file_filter_accepts(buffer, patterns, pattern_count)) return 1;
    psx::platform::warning_box(d.title,
                               "That file type is not allowed for this picker.\nPlease choose a file matching the "
                               "filter (for PlayStation discs, select the .cue sheet).");
    buffer[0] = '\0';
    return 0;
}

int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count, const char* description,
                       char* buffer, int size) {
    return launcher_try_pick_file(title, patterns, pattern_count, description, buffer, size) == 1 ? 1 : 0;
}

int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* description, char* buffer, int size) {
    Dialog d;
    d.kind = Kind::Save;
    d.title = or_default(title, "Save file");
    d.patterns = patterns;
    d.pattern_count = pattern_count > 0 ? pattern_count : 0;
    d.description = description;
    return pick(d, buffer, size);
}

int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* description, char* buffer, int size) {
    return launcher_try_pick_save_file(title, patterns, pattern_count, description, buffer, size) == 1 ? 1 : 0;
}

int launcher_file_picker_selftest() {
    if (!psx::switches::kLauncherSwitches.picker_selftest.get()) return 0;
    const int available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available);
    char path[4096];
    const int picked = launcher_pick_rom(path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", picked, picked ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
    std::fflush(stdout);
    return 1;
}
