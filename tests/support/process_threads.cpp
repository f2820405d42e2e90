/*
 * Counts entries under /proc/self/task, optionally matching each thread's comm text, and polls
 * that count until it settles.
 */
#include "process_threads.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vdz_test {

size_t process_threads(const std::string& name) {
    size_t count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (name.empty()) {
            ++count;
            continue;
        }
        // Linux keeps at most 15 characters of a thread name, so a longer name never matches.
        std::ifstream comm(task.path() / "comm");
        std::string got;
        std::getline(comm, got);
        count += got == name;
    }
    return count;
}

size_t process_threads_settled_at(size_t want, const std::string& name) {
    size_t now = process_threads(name);
    // Up to 5000 sleeps of 1 ms, so about five seconds or slightly more.
    for (int i = 0; i < 5000 && now != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = process_threads(name);
    }
    return now;
}

} // namespace vdz_test
