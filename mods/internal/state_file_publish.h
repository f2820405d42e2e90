// How save_state publishes state.toml.tmp under state.toml. Private to mods/ and its
// tests: a test puts a failing rename in place to see that the player's file survives.
#pragma once

namespace VAVAdadizV4 {

// rename(2)'s shape: 0, or -1 with errno set.
using StateRenameFunction = int (*)(const char* from, const char* to);

// Replaces the rename that publishes the state file; null puts rename(2) back.
void set_state_rename_function(StateRenameFunction rename_function);

} // namespace VAVAdadizV4
