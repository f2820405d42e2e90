/*
 * Reads the live machine to describe which states this run can accept. The layout of mod memory,
 * the RAM size, the pad command model and the mod providers are folded into one cookie, while the
 * run profile gathers section sizes and flags for the sections in use. Both are taken afresh on
 * each call, so they follow the machine's current configuration.
 */
#include "savestate/container/boot_state_run.h"

#include "codegen/loader/overlay_loader.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/sio/sio_switches.h"
#include "devices/spu/spu.h"
#include "gpu/gpu_snapshot.h"
#include "machine/clock/guest_clock.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/root_counters.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/devices.h"
#include "savestate/container/boot_state.h"
#include "savestate/seams/mods.h"

namespace psx::boot_state {

uint32_t cookie_without_mods() {
    uint32_t c = psx_mod_memory_layout_cookie() ^ kBuildIdentityWord;
    if (psx_ram_8mb_active()) c ^= kRam8MiBWord;
    // States recorded under another pad command model replay differently.
    const auto model = psx::switches::kSioPadCommandModel.get();
    // An unset model and an empty one both leave the cookie alone, so states pass between those
    // two settings.
    if (model && !model->empty()) c ^= fnv1a32(model->data(), model->size());
    return c;
}

// Combined by XOR, so a mod cookie of 0 leaves the value equal to cookie_without_mods.
uint32_t profile_cookie() { return cookie_without_mods() ^ psx::savestate_mods_seams.psx_mod_snapshot_layout_cookie(); }

HeaderExpectation header_expectation(uint32_t bios_checksum, uint32_t entry_token) {
    HeaderExpectation e;
    e.bios_checksum = bios_checksum;
    e.entry_token = entry_token;
    e.codegen_hash = overlay_loader_codegen_hash();
    e.cookie_without_mods = cookie_without_mods();
    e.mod_cookie = psx::savestate_mods_seams.psx_mod_snapshot_layout_cookie();
    e.ram_8mib = psx_ram_8mb_active() != 0;
    // The mod part travels as a value and a matching function, separate from the rest of the
    // cookie, so the header check can judge it on its own.
    e.mod_cookie_matches = psx::savestate_mods_seams.psx_mod_snapshot_layout_cookie_matches;
    return e;
}

RunProfile run_profile() {
    RunProfile r;
    r.ram_bytes = memory_get_ram_bytes();
    r.gpu_bytes = gpu_snapshot_bytes();
    r.spu_ram_bytes = spu_get_ram_bytes();
    r.cdrom_bytes = cdrom_snapshot_bytes();
    r.dma_bytes = dma_snapshot_bytes();
    r.memory_control_bytes = memory_control_snapshot_bytes();
    r.mod_memory_bytes = psx_mod_memory_snapshot_bytes();
    r.dma_source_bytes = dma_src_active() ? (uint32_t)dma_src_wire_bytes() : 0;
    r.sio_shape_ok = sio_snapshot_shape_ok;
    // A configured scale of 1 counts as unscaled.
    r.cycle_scaled = psx_guest_cycle_scale_config() != 1;
    r.mod_records_required = psx::savestate_mods_seams.psx_mod_snapshot_layout_cookie() != 0;
    r.raster = boot_state_raster_section_active() != 0;
    r.gpu_service = source_gpu_runtime_active() != 0;
    r.timer_source = timers_source_active() != 0;
    r.dma_source = dma_src_active() != 0;
    return r;
}

} // namespace psx::boot_state

// Either user of the raster records is enough; run_profile takes its raster flag from here, so
// both agree.
extern "C" int boot_state_raster_section_active(void) {
    return interrupts_raster_comparison_active() || source_gpu_runtime_active();
}
