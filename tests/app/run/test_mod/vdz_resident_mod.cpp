// A native plugin library that keeps the demo's DATA.BIN resident, as a title's compiled
// code does: at the 30th VBlank it prepares a pack of the file and prints what the runtime
// reports of it. Not product code.
#include <cstdint>
#include <cstdio>

#include "debug/seams/mods.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/resident/resident_pack.h"

namespace {

int s_vblanks = 0;

void activate() { s_vblanks = 0; }

void vblank() {
    if (++s_vblanks != 30) return;
    PSXResidentFileSpec file{"DATA.BIN", 0, nullptr};
    PSXResidentSpec spec{};
    spec.struct_size = sizeof spec;
    spec.title = "DEMO";
    spec.format = "demo";
    spec.files = &file;
    spec.file_count = 1;
    const PSXResidentPack* pack = psx_resident_prepare(&spec);
    uint32_t size = 0;
    const uint8_t* bytes = psx_resident_file(pack, 0, &size, nullptr);
    std::fprintf(stderr, "resident-mod: %u byte(s) at %u, first %02x\n", unsigned(size),
                 unsigned(psx_resident_file_lba(pack, 0)), bytes ? bytes[0] : 0);
    static char status[4096];
    if (psx_resident_status_json(status, sizeof status)) std::fprintf(stderr, "resident-mod: status %s\n", status);
    std::fflush(stderr);
}

__attribute__((constructor)) void register_resident_mod() {
    psx_mod_register_activation_plugin("vdz.resident-mod", activate);
    psx_mod_register_vblank_plugin("vdz.resident-mod", vblank);
}

} // namespace
