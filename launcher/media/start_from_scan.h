// START FROM on disk: the save states and replays earlier runs left in the saves folder,
// which of them this build made, and the choice handed to the runtime through
// PSX_LOAD_SLOT and PSX_REPLAY_FILE. (psx_start_from_load and psx_start_from_apply are
// declared with the launcher's services.)
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

// What the scan saw beside the entries it returned.
enum StartScanReport : int {
    kScanBuildKnown = 0,     // 1 when overlay_codegen_hash.h named this build's hash
    kScanHiddenStates = 1,   // states of another game or BIOS folder
    kScanDroppedStates = 2,  // states beyond the 24 newest
    kScanDroppedReplays = 3, // replays beyond the 24 newest
};

constexpr int kStartListLimit = 24;

// This build's codegen hash from "overlay_codegen_hash.h" in folder; 1 when found.
int psx_start_codegen_hash(const char* folder, uint32_t* out);

// Scans saves_dir ("scph1001", "openbios" and "replays" inside it) into out, newest first,
// states before replays; returns the number written (at most capacity). report (four
// int32, may be null) gets the StartScanReport values.
int psx_start_scan(const char* saves_dir, const char* base_dir, LauncherStartEntry* out, int capacity, int32_t* report);

// The values psx_start_from_apply would give the two variables; an empty value means the
// variable gets none (it is removed only when the launcher set it).
struct PsxStartFromVars {
    struct Var {
        const char* name;
        char value[512];
    } var[2];
};
void psx_start_from_vars(const LauncherModel* m, int suppress, PsxStartFromVars* out);
