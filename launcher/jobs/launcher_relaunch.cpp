// The executable the launcher ends with after a build, kept for the host's relaunch.
#include <cstring>
#include <mutex>
#include <string>

#include "launcher/launcher_c_api.h"

namespace {
std::mutex s_relaunch_mutex;
std::string s_relaunch_exe;
} // namespace

extern "C" {

void ostrel_launcher_record_relaunch_exe(const char* path) {
    std::lock_guard<std::mutex> lock(s_relaunch_mutex);
    s_relaunch_exe = path ? path : "";
}

int ostrel_launcher_relaunch_exe(char* out, int size) {
    std::lock_guard<std::mutex> lock(s_relaunch_mutex);
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    if (s_relaunch_exe.empty() || s_relaunch_exe.size() >= (size_t)size) return 0;
    std::memcpy(out, s_relaunch_exe.c_str(), s_relaunch_exe.size() + 1);
    return 1;
}

} // extern "C"
