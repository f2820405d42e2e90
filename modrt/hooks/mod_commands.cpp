/*
 * Keeps a fixed table of named callbacks, filled by registration and searched by name when a
 * command is run. One mutex guards the table and its count, but it is held only for the lookup,
 * never while a callback runs. Entries are only appended or given a new callback, so the used
 * slots stay contiguous from index 0.
 */
#include "modrt/hooks/mod_commands.h"

#include <cstring>
#include <mutex>

namespace {
constexpr int kCommandSlots = 16;
constexpr size_t kNameBytes = 64;

struct ModCommandEntry {
    char name[kNameBytes] = {};
    PsxModCommand command = nullptr;
};
ModCommandEntry s_commands[kCommandSlots];
int s_command_count = 0;
} // namespace

// The debug server runs commands from its own thread.
std::mutex g_mod_commands_lock;

namespace VAVAdadizV4 {
void mod_commands_clear_for_tests() {
    std::lock_guard<std::mutex> lock(g_mod_commands_lock);
    for (auto& e : s_commands) e = ModCommandEntry{};
    s_command_count = 0;
}
} // namespace VAVAdadizV4

extern "C" {

int psx_mod_register_command(const char* name, PsxModCommand command) {
    if (!name || !*name || !command) return 0;
    const size_t len = strnlen(name, kNameBytes);
    // A 63-character name still fits with its terminator; 64 is refused rather than cut.
    if (len >= kNameBytes) return 0;
    std::lock_guard<std::mutex> lock(g_mod_commands_lock);
    for (int i = 0; i < s_command_count; ++i)
        if (std::strcmp(s_commands[i].name, name) == 0) {
            s_commands[i].command = command;
            return 1;
        }
    // Tested after the search, so a known name can get a new callback even when the table is full.
    if (s_command_count == kCommandSlots) return 0;
    ModCommandEntry& e = s_commands[s_command_count++];
    std::memcpy(e.name, name, len + 1);
    e.command = command;
    return 1;
}

int psx_mod_run_command(const char* name, const char* args, char* reply, int reply_size) {
    if (!reply || reply_size < 1) return -1;
    PsxModCommand command = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mod_commands_lock);
        if (name)
            for (int i = 0; i < s_command_count; ++i)
                if (std::strcmp(s_commands[i].name, name) == 0) {
                    command = s_commands[i].command;
                    break;
                }
    }
    reply[0] = '\0';
    if (!command) return -1;
    // Called with the lock released: the mutex is not recursive, so a callback that registers or
    // runs a command would otherwise deadlock.
    const int result = command(args ? args : "", reply, reply_size);
    // Covers a callback that fills the whole buffer without a terminator.
    reply[reply_size - 1] = '\0';
    return result;
}

} // extern "C"
