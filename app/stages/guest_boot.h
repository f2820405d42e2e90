// The last stage of a game session's set-up: the guest CPU context, how the BIOS boots,
// the build's BIOS routine table, the input route's product, save states and rewind, a
// save-state load asked for through the environment, the context's bindings and the
// diagnostic traces. The guest runs next.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/stages/session_admission.h"
#include "machine/cpu/cpu_state.h"

namespace psx::app {

// Steps B1 to B10 on main's context. -1 to go on; otherwise the exit status.
int prepare_guest_boot(SessionSetup& s, CPUState& cpu);

// What the boot plan is asked for, after settings.toml, the title, netplay and the
// environment (B2).
struct BootWishes {
    bool kernel_calls = false;
    bool keep_intro = false;
    bool fast_boot = false;
};
struct BootWishInputs {
    BootWishes configured;                // settings.toml, else the title
    std::optional<bool> env_kernel_calls; // PSX_BIOS_HLE
    std::optional<bool> env_keep_intro;   // PSX_BIOS_HLE_KEEP_INTRO
    bool netplay_fixed_boot = false;      // a title netplay profile fixes the boot
};
BootWishes settle_boot_wishes(const BootWishInputs& in);

// PSX_LOAD_SLOT (B7 step 6): the outcome for a text that is present and not empty.
struct LoadSlotOutcome {
    int slot = -1;
    const char* reason = nullptr; // null: the load was staged
};
// The staging call is savestate_request_load's shape; out receives the console line and
// err_line tells which stream it belongs to.
LoadSlotOutcome decide_load_slot(const std::string& text, bool netplay, int (*request_load)(int slot),
                                 std::string& line, bool& err_line);

// The disc a save state belongs to (B7 steps 1 and 2): the scope, and the roster numbers.
int savestate_disc_scope_for(const std::vector<int32_t>& boot_positions, int roster_size, int selected);
std::vector<int> savestate_disc_roster_for(const std::vector<int32_t>& boot_positions, int roster_size);
// The scope's disc path, for loads that change the disc (B7 step 3).
std::map<int, std::string>& savestate_disc_paths();

// The refusal text of a kernel routine table that does not fit (B4).
std::string kernel_table_refusal_text(uint32_t rows, uint32_t capacity);

} // namespace psx::app
