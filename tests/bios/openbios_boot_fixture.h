// A fresh machine booting OpenBIOS from reset with a sideloaded EXE, through whichever
// backend carries the BIOS: the bundled one or a native module built from the same image.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_module.h"
#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "codegen/bios/openbios_layout.h"
#include "devices/sio/sio.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/guest_tty.h"
#include "machine/memory/io_ports.h"
#include "machine/memory/le_bytes.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace vdz_bios_test {

inline constexpr uint32_t kResetPc = 0xBFC00000u;
inline constexpr uint32_t kBootSr = 0x00400000u;
inline constexpr const char* kIntro = "OpenBIOS for vavadadiz, kernel 1\nopenbios: shell\n";

inline std::vector<uint8_t> read_exe(const char* name) {
    const std::string path = std::string(VDZ_GUEST_DIR) + "/" + name + ".exe";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put32(std::vector<uint8_t>& v, size_t off, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[off + i] = (uint8_t)(x >> (8 * i));
}

inline std::string tty() {
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    const size_t n = psx_guest_tty_snapshot(buf.data(), buf.size(), &total);
    return std::string(buf.data(), n);
}

inline uint32_t out(uint32_t i) { return psx_read_word(GUEST_OUT_ADDR + 4 * i); }

// OpenBIOS translated by the generator's BIOS mode, loaded once as start-up loads a module.
inline const PsxBiosBackend* openbios_module() {
    static const PsxBiosBackend* b = [] {
        char msg[256] = "";
        const PsxBiosBackend* m = psx_bios_module_load(VDZ_OPENBIOS_MODULE, msg, sizeof msg);
        EXPECT_NE(m, nullptr) << msg;
        return m;
    }();
    return b;
}

class OpenBiosBoot : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("PSX_SYSCALL_MODEL");
        unsetenv("PSX_HLE_SCHEDULER");
        psx::syscalls_reset_for_tests();
        psx::scheduler_reset_for_tests();
        psx::bios_hle_ring_reset_for_tests();
    }
    void TearDown() override {
        unsetenv("PSX_SYSCALL_MODEL");
        psx::syscalls_reset_for_tests();
        psx::scheduler_reset_for_tests();
        vdz_test::activate_test_bios_backend();
    }

    // A fresh machine with OpenBIOS in the ROM and active, exe sideloaded with BSS
    // filled with garbage (the BIOS must clear it).
    void prepare(std::vector<uint8_t> exe, int hle_events, int boot_skip) {
        vdz_test::reset_machine(&ctx);
        sio_init(); // power-on: every card new again, whatever an earlier boot wrote
        memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
        psx_guest_tty_reset();
        ASSERT_TRUE(psx::memory_load_bios_bytes(psx::openbios::image(), PSX_BIOS_SIZE));
        const PsxBiosBackend* b = backend();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(psx_bios_register(b), 1);
        ASSERT_EQ(psx_bios_activate(b), 1);
        psx_bios_hle_configure(hle_events, boot_skip);
        ASSERT_GE(exe.size(), 2052u);
        ASSERT_EQ(psx::openbios::sideload_exe(exe.data(), exe.size()), "");
        const uint32_t bss = psx::le::get32(&exe[0x28]), bss_size = psx::le::get32(&exe[0x2C]);
        bss_addr = bss;
        if (bss_size) std::memset(g_psx_ram + (bss & 0x1FFFFFFFu), 0xA5, bss_size);
        ctx.pc = kResetPc;
        ctx.cop0[PSX_COP0_SR] = kBootSr;
    }

    void boot() { psx_scheduler_run(&ctx); }

    virtual const PsxBiosBackend* backend() { return &psx_openbios_backend; }

    CPUState ctx{};
    uint32_t bss_addr = 0;
};

} // namespace vdz_bios_test
