// The one set of save-state slot state the configuration, the slot files, the requests and
// the status share. Emulator thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace psx::savestate {

enum class WaitReason { None, Boundary, ResumePc, ModCallback, HostContinuation, ModSnapshot };
const char* wait_reason_text(WaitReason w);

struct SlotModule {
    // Configuration.
    bool configured = false;
    std::string root;      // at most 511 characters, no trailing separator
    std::string bios_token; // "openbios", "scph1001" or empty
    uint32_t openbios_wordsum = 0;
    std::string dir;       // root/bios_token, or root alone
    uint32_t bios_checksum = 0;
    uint32_t entry_token = 0;
    // Scopes.
    int disc_scope = 0;
    std::vector<int> roster;
    bool content_valid = true;
    std::string content_token; // "" or "_mods_" + 64 lower-case hex digits
    bool title_blocked = false;
    // Requests.
    int save_slot = -1;
    int load_slot = -1;
    int deferred_slot = -1;
    double deferred_since_ms = 0;
    std::vector<uint8_t> blob; // a pending blob load
    bool blob_pending = false;
    bool quiet = false;
    void (*on_loaded)() = nullptr; // runs once the requested blob is in place
    // Anchor.
    bool anchor_requested = false;
    bool anchor_load_pending = false;
    int anchor_result = 0;
    uint8_t* anchor_blob = nullptr;
    size_t anchor_size = 0;
    // Results.
    uint32_t generation = 0;
    int last_ok = 0;
    int last_op = 0; // 0 save, 1 load
    int last_slot = -1;
    uint32_t polls = 0;
    WaitReason wait = WaitReason::None;
    uint32_t last_save_pc = 0;
    bool save_failed = false;
    bool load_failed = false;
    bool load_completed = false;
};
SlotModule& slot_module();

// Cancels every pending request as blocking does.
void cancel_requests();
// The name of a slot's file on a disc (0: no disc token) with the given extension.
bool slot_file_name(int slot, int disc, const char* ext, char* buffer, size_t size);
// Regular file with at least one byte.
bool file_has_bytes(const char* path);
// The disc whose file a load of the slot reads: its slot disc, else the current scope.
int load_disc_of(int slot);

} // namespace psx::savestate
