// Hands the devices and the GPU the mod runtime calls they make through their seam tables,
// as the program (or a test program linking this layer) starts.
#include "devices/seams/mods.h"
#include "gpu/seams/mods.h"

namespace {
const bool filled = [] {
    {
        psx::DevicesModsSeams& s = psx::devices_mods_seams;
        s.mod_runtime_disc_extent_start = mod_runtime_disc_extent_start;
        s.mod_runtime_disc_sector_count = mod_runtime_disc_sector_count;
        s.mod_runtime_read_disc_extent = mod_runtime_read_disc_extent;
        s.mod_runtime_patch_disc_sector = mod_runtime_patch_disc_sector;
        s.mod_runtime_cdda_track_count = mod_runtime_cdda_track_count;
        s.mod_runtime_cdda_track_start = mod_runtime_cdda_track_start;
        s.mod_runtime_read_cdda_sector = mod_runtime_read_cdda_sector;
    }
    {
        psx::GpuModsSeams& s = psx::gpu_mods_seams;
        s.mod_runtime_on_vblank = mod_runtime_on_vblank;
        s.mod_texture_packet_bank = mod_texture_packet_bank;
        s.mod_texture_packet_precision = mod_texture_packet_precision;
    }
    return true;
}();
} // namespace
