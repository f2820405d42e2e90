// With the whole runtime linked, every entry of every seam table holds the layer above's
// call, not the idle answer it starts with: an entry added to a table and left out of
// its filler would answer "nothing there" in the product without a word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/host/host_seams.h"
#include "codegen/seams/debug.h"
#include "codegen/seams/enhance.h"
#include "codegen/seams/launcher.h"
#include "codegen/seams/mods.h"
#include "codegen/seams/netplay.h"
#include "debug/seams/frontend.h"
#include "debug/seams/mods.h"
#include "devices/seams/debug.h"
#include "devices/seams/mods.h"
#include "devices/seams/netplay.h"
#include "devices/seams/savestate.h"
#include "gpu/seams/devices.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/hdassets.h"
#include "gpu/seams/mods.h"
#include "gpu/seams/netplay.h"
#include "gpu/seams/render_gl.h"
#include "gpu/seams/render_vk.h"
#include "launcher/seams/launcher_ui.h"
#include "machine/core/post_mortem.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/enhance.h"
#include "machine/seams/mods.h"
#include "machine/seams/netplay.h"
#include "machine/seams/render.h"
#include "machine/seams/savestate.h"
#include "mods/seams/resolve_registries.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/seams/mod_guest.h"
#include "render_gl/seams/mods.h"
#include "render_vk/seams/host_overlays.h"
#include "savestate/seams/frontend.h"
#include "savestate/seams/mods.h"

namespace {

// The outcome for one table: the name goes into the failure message, and an empty list means that
// every entry was filled.
struct Table {
    std::string name;
    std::vector<size_t> idle_entries; // indexes of entries still equal to a fresh table's
};

// Every member of a table is one pointer; a value-initialised table holds the idle
// answers (or null where the idle answer is set in the table's definition).
template <typename T>
Table table(const char* name, const T& live) {
    // The copies below cut the table into pointer-sized slots, so its size must be a whole number
    // of them. This checks the size alone; that each member really is one pointer is a rule for
    // whoever adds a member.
    static_assert(sizeof(T) % sizeof(void*) == 0, "a seam table holds pointers only");
    // With 8-byte pointers, a table of 24 bytes gives three slots.
    constexpr size_t n = sizeof(T) / sizeof(void*);
    // Value initialisation applies the default member initialisers, which is where a table's idle
    // answers are found. A member without one becomes null.
    const T fresh{};
    void* now[n];
    void* idle[n];
    // Copying the bytes lets function pointers of different types be compared as plain values,
    // without naming the members or calling them. The live table is only read.
    std::memcpy(now, &live, sizeof now);
    std::memcpy(idle, &fresh, sizeof idle);
    Table t{name, {}};
    // A null slot counts as idle even where the fresh table holds something else. For example,
    // live entries {f, idle, null} against a fresh table of three idle answers give the indexes 1
    // and 2.
    for (size_t i = 0; i < n; ++i)
        if (now[i] == idle[i] || now[i] == nullptr) t.idle_entries.push_back(i);
    return t;
}

// Nothing is filled in here: the tables are read as they stand, so their fillers must have run
// before the test bodies start.
TEST(SeamTables, EveryEntryHoldsTheCallOfTheLayerAbove) {
    // A table is checked only if it has a row here, so a new seam table needs one too. The text is
    // what a failure prints and should match the variable beside it.
    const Table tables[] = {
        table("savestate_seams", psx::savestate_seams),
        table("netplay_seams", psx::netplay_seams),
        table("enhance_seams", psx::enhance_seams),
        table("machine_debug_seams", psx::machine_debug_seams),
        table("machine_render_seams", psx::machine_render_seams),
        table("machine_mods_seams", psx::machine_mods_seams),
        table("post_mortem_seams", psx::post_mortem_seams),
        table("machine_devices_seams", psx::machine_devices_seams),
        table("machine_gpu_seams", psx::machine_gpu_seams),
        table("machine_codegen_seams", psx::machine_codegen_seams),
        table("gpu_enhance_seams", psx::gpu_enhance_seams),
        table("gpu_devices_seams", psx::gpu_devices_seams),
        table("gpu_hdassets_seams", psx::gpu_hdassets_seams),
        table("gpu_render_gl_seams", psx::gpu_render_gl_seams),
        table("gpu_render_vk_seams", psx::gpu_render_vk_seams),
        table("gpu_netplay_seams", psx::gpu_netplay_seams),
        table("gpu_mods_seams", psx::gpu_mods_seams),
        table("devices_mods_seams", psx::devices_mods_seams),
        table("devices_debug_seams", psx::devices_debug_seams),
        table("devices_netplay_seams", psx::devices_netplay_seams),
        table("devices_savestate_seams", psx::devices_savestate_seams),
        table("codegen_enhance_seams", psx::codegen_enhance_seams),
        table("codegen_debug_seams", psx::codegen_debug_seams),
        table("codegen_netplay_seams", psx::codegen_netplay_seams),
        table("codegen_mods_seams", psx::codegen_mods_seams),
        table("codegen_start_seams", psx::codegen_start_seams),
        table("codegen_launcher_seams", psx::codegen_launcher_seams),
        table("mod_registry_seams", VAVAdadizV4::mod_registry_seams),
        table("debug_frontend_seams", psx::debug_frontend_seams),
        table("debug_mods_seams", psx::debug_mods_seams),
        table("savestate_frontend_seams", psx::savestate_frontend_seams),
        table("savestate_mods_seams", psx::savestate_mods_seams),
        table("gl_host_seams", psx::gl_host_seams),
        table("gl_mods_seams", psx::gl_mods_seams),
        table("gl_mod_guest_seams", psx::gl_mod_guest_seams),
        table("vk_host_seams", psx::vk_host_seams),
        table("launcher_ui_seams", psx::launcher_ui_seams),
    };
    for (const Table& t : tables) {
        std::string idle;
        // The separator goes before every index but the first, so {1, 4} is printed as "1, 4".
        for (size_t i : t.idle_entries) idle += (idle.empty() ? "" : ", ") + std::to_string(i);
        // Positions count from 0 in the order the members are declared. EXPECT lets the loop go
        // on, so one run reports every table with gaps.
        EXPECT_TRUE(t.idle_entries.empty()) << t.name << ": entries left idle (by position): " << idle;
    }
}

} // namespace
