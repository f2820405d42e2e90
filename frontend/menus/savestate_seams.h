// What the save-state panel, the save-state menu and the pause loops call of save states,
// replays, rewind and netplay. Each starts as the real one; tests put fakes behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace psx::frontend {

struct SavestateSeams {
    // Save states.
    int (*title_blocked)();
    int (*request_save)(int slot);
    int (*request_load)(int slot);
    int (*slot_exists)(int slot);
    int (*slot_mtime)(int slot, time_t* out);
    int (*read_thumb)(int slot, uint32_t* pixels, int w, int h);
    // Replays.
    int (*replay_state)();
    int (*replay_slot_exists)(int slot);
    int (*replay_slot_info)(int slot, char* name, size_t size, uint32_t* thumb);
    int (*replay_slot_path)(int slot, char* path, size_t size);
    int (*replay_delete)(int slot);
    int (*replay_rename)(int slot, const char* name);
    int (*replay_export)(int slot, char* path, size_t size);
    int (*replay_play)(int slot);
    // Rewind.
    int (*rewind_is_open)();
    void (*rewind_toggle)();
    void (*rewind_nav_held)(int left, int right, int load, int close, uint64_t now_ms);
    void (*rewind_present_tick)(uint64_t now_ms);
    // Netplay.
    int (*netplay_active)();
    int (*netplay_is_host)();
    int (*netplay_savestates_supported)();
    int (*netplay_request_save)(int slot);
    int (*netplay_request_load)(int slot);
};
SavestateSeams& savestate_seams();
void savestate_seams_reset(); // tests

} // namespace psx::frontend
