// The launcher's Generate, rebuild and FMV optimisation actions, run through the generator
// CLI, with the side files they keep and the memory of a refused disc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codegen/seams/launcher.h"

namespace codegen_host {

int host_prepare_generate(const char* disc, char* out, int out_size, char* error, int error_size,
                          OstrelLauncherProgressFn progress, void* user);
int host_rebuild_game(const char* disc, char* out, int out_size, char* error, int error_size,
                      OstrelLauncherProgressFn progress, void* user);
int host_pgo_optimize(const char* disc, char* out, int out_size, char* error, int error_size,
                      OstrelLauncherProgressFn progress, void* user);
int host_rebuild_game_ex(const char* disc, bool pgo, bool diagnostic, char* out, int out_size, char* error,
                         int error_size, OstrelLauncherProgressFn progress, void* user);

int host_persist_setup(void* user, const char* disc, const char* bios);
int host_persist_setup_discs(void* user, const char* const* discs, int count, const char* bios);
int host_disc_verify(const char* disc_path, OstrelLauncherCDiscVerify* result);
void host_update_disc_set(OstrelLauncherProgressFn progress, void* user);

// The [game] discs list of a game.toml, read as text; relative paths joined to root.
// Fills the configured discs and returns their count.
int read_configured_discs(const char* game_toml, const char* root);

const char* host_loop_breaker_note();
void host_clear_generate_stamp();

// Tests: the clock the generate stamp and the loop note use (seconds since 1970).
void set_host_clock(int64_t (*now)());

} // namespace codegen_host
