/*
 * Loads a library at run time and calls into it, to show that its calls by name reach this
 * process's own checksum code and BIOS registry.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "codegen/bios/bios_registry.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/cpu_state.h"

namespace {

TEST(ExportedInterface, DlopenedLibraryBindsToTheRuntimeByName) {
    psx::bios_registry_reset_for_tests();
    void* lib = dlopen(VDZ_DLOPEN_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto crc = reinterpret_cast<uint32_t (*)()>(dlsym(lib, "probe_crc_of_check_string"));
    auto reg = reinterpret_cast<int (*)()>(dlsym(lib, "probe_register_backend"));
    ASSERT_NE(crc, nullptr);
    ASSERT_NE(reg, nullptr);
    // The standard CRC-32 check value of "123456789".
    EXPECT_EQ(crc(), 0xCBF43926u);

    // The library's backend lands in the runtime's own registry and dispatches through it.
    ASSERT_EQ(reg(), 1);
    const PsxBiosBackend* b = psx_bios_find("probe-bios");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(psx_bios_activate(b), 1);
    CPUState ctx;
    psx_cpu_state_init(&ctx);
    psx_dispatch(&ctx, 0x80010000);
    // The probe stores the inverted pc: 0x80010000 ^ 0xFFFFFFFF.
    EXPECT_EQ(ctx.gpr[2], 0x7FFEFFFFu);
    // The registered backend lives in the library's data, so it must leave the registry before
    // dlclose unmaps it.
    psx::bios_registry_reset_for_tests();
    dlclose(lib);
}

} // namespace
