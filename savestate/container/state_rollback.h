// Every whole-machine load (a slot, a blob, a rewind snapshot) first takes a raw capture
// of the present machine and puts it back when the load fails, so a bad state never
// leaves the guest half-restored. Emulator thread only, at a safe point.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "machine/cpu/cpu_state.h"
#include "savestate/container/boot_state.h"

namespace psx::savestate {

enum class RollbackLoad {
    NoRollback, // the present machine could not be captured: nothing was tried
    Applied,    // the load succeeded
    RolledBack, // the load failed and the machine is as it was
};

// Runs `apply` (true when the load succeeded) between the capture and its release. With
// `kept`, a load that succeeded hands the capture (malloc'd, `kept_size` bytes) to the
// caller instead of freeing it.
template <typename Apply>
RollbackLoad load_with_rollback(CPUState* cpu, uint32_t bios_checksum, uint32_t entry_token, Apply&& apply,
                                uint8_t** kept = nullptr, size_t* kept_size = nullptr) {
    uint8_t* rollback = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(cpu, bios_checksum, entry_token, &rollback, &size)) {
        std::free(rollback);
        return RollbackLoad::NoRollback;
    }
    const bool ok = apply();
    if (!ok) boot_state_load_buffer_quiet(rollback, size, bios_checksum, entry_token, cpu);
    if (ok && kept && kept_size) {
        *kept = rollback;
        *kept_size = size;
        return RollbackLoad::Applied;
    }
    std::free(rollback);
    return ok ? RollbackLoad::Applied : RollbackLoad::RolledBack;
}

} // namespace psx::savestate
