// OpenBIOS booted from reset by its bundled backend: a sideloaded EXE starts the way Exec
// promises, A0 calls reach the tty ring, and events and threads behave the same with the
// runtime's event HLE on or off, under either ChangeThread model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "codegen/bios/openbios_layout.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/guest_tty.h"
#include "machine/memory/io_ports.h"
#include "machine/memory/le_bytes.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

constexpr uint32_t kResetPc = 0xBFC00000u;
constexpr uint32_t kBootSr = 0x00400000u;
constexpr const char* kIntro = "OpenBIOS for vavadadiz, kernel 1\nopenbios: shell\n";

std::vector<uint8_t> read_exe(const char* name) {
    const std::string path = std::string(VDZ_GUEST_DIR) + "/" + name + ".exe";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put32(std::vector<uint8_t>& v, size_t off, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[off + i] = (uint8_t)(x >> (8 * i));
}

std::string tty() {
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    const size_t n = psx_guest_tty_snapshot(buf.data(), buf.size(), &total);
    return std::string(buf.data(), n);
}

uint32_t out(uint32_t i) { return psx_read_word(GUEST_OUT_ADDR + 4 * i); }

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
        memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
        psx_guest_tty_reset();
        ASSERT_TRUE(psx::memory_load_bios_bytes(psx::openbios::image(), PSX_BIOS_SIZE));
        ASSERT_EQ(psx_bios_register(&psx_openbios_backend), 1);
        ASSERT_EQ(psx_bios_activate(&psx_openbios_backend), 1);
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

    CPUState ctx{};
    uint32_t bss_addr = 0;
};

TEST_F(OpenBiosBoot, SideloadedExeStartsWithHeaderGpAndStackAndZeroedBss) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x14, 0x80123450u); // gp
    put32(exe, 0x30, 0x801FE000u); // stack base
    put32(exe, 0x34, 0x00001000u); // stack size
    prepare(exe, 0, 0);
    ASSERT_NE(psx::le::get32(&exe[0x2C]), 0u) << "the program has BSS to clear";
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
    EXPECT_EQ(out(60), 0x801FF000u) << "sp = stack base + stack size";
    EXPECT_EQ(out(61), 0x80123450u) << "gp from the header";
    EXPECT_EQ(out(0), 0u) << "BSS zeroed before entry";
    EXPECT_GE(out(6), bss_addr) << "the checked words are BSS";
}

TEST_F(OpenBiosBoot, WithoutAStackInTheHeaderTheDefaultStackIsUsed) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x30, 0);
    put32(exe, 0x34, 0);
    prepare(exe, 0, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(out(60), 0x801FFF00u);
}

TEST_F(OpenBiosBoot, A0CallsReachTheTtyRingAndTheKernelLibrary) {
    prepare(read_exe("bios_boot"), 0, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    char expected[64];
    const int n = std::snprintf(expected, sizeof expected, "%d %s %08X\n", -42, "abc", 0xBEEFu);
    const std::string text = tty();
    ASSERT_EQ(text.substr(0, std::strlen(kIntro)), kIntro);
    EXPECT_EQ(text.substr(std::strlen(kIntro), n), expected);
    EXPECT_EQ(out(1), (uint32_t)n) << "printf returns the count";
    EXPECT_EQ(out(2), 8u) << "strlen";
    EXPECT_EQ(out(3), 112u) << "100 bytes round to 104 plus an 8-byte header";
    EXPECT_EQ(out(4), 1u) << "a freed block is handed out again";
    EXPECT_EQ(out(5), 0u) << "an unknown function returns 0";
    const std::string rest = text.substr(std::strlen(kIntro) + n);
    EXPECT_EQ(rest.rfind("openbios: unknown call A0(BE) from 8001", 0), 0u) << rest;
}

TEST_F(OpenBiosBoot, BootSkipArmsBothTiersAndSkipsTheIntroOnce) {
    prepare(read_exe("bios_boot"), 1, 1);
    EXPECT_EQ(psx_bios_hle_enabled(), 1);
    EXPECT_EQ(psx_bios_hle_boot_skip_enabled(), 1);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(tty().find("openbios: shell"), std::string::npos) << tty();
    int skips = 0;
    for (uint64_t s = 0; s < psx_hle_ring_seq(); ++s) {
        const PsxHleRingEntry* e = psx_hle_ring_entry(s);
        if (e && e->kind == PSX_HLE_KIND_BOOT_SKIP) {
            ++skips;
            EXPECT_EQ(e->site, psx::openbios::kShellEntry & 0x1FFFFFFFu);
        }
    }
    EXPECT_EQ(skips, 1);

    // The same configuration does not skip a second boot.
    psx::scheduler_reset_for_tests();
    psx_memory_reset();
    std::vector<uint8_t> exe = read_exe("bios_boot");
    ASSERT_EQ(psx::openbios::sideload_exe(exe.data(), exe.size()), "");
    psx_guest_tty_reset();
    ctx.pc = kResetPc;
    ctx.cop0[PSX_COP0_SR] = kBootSr;
    boot();
    EXPECT_EQ(tty().rfind(kIntro, 0), 0u) << tty();
}

TEST_F(OpenBiosBoot, BadSideloadedHeaderGivesOneLineAndTheShellWaits) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x10, 0x80000100u); // entry in the kernel, outside the image
    prepare(exe, 0, 0);
    boot(); // the waiting shell ends the run: nothing can happen there
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: sideloaded EXE refused: entry outside RAM\n" +
                         "openbios: nothing to run; waiting\n");
    EXPECT_NE(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
}

uint32_t silent_read(uint32_t) { return 0; }
void silent_write(uint32_t, uint32_t) {}

TEST_F(OpenBiosBoot, SilentDriveGivesOneLineAndTheShellWaits) {
    prepare(read_exe("bios_boot"), 0, 0);
    std::memset(g_psx_ram + 0xF800, 0, 2048); // nothing sideloaded: the BIOS asks the drive
    const psx::IoPort drive = *psx::io_port_at(0x1F801800u);
    ASSERT_TRUE(psx::io_attach({"silent cd-rom", 0x1F801800u, 0x1F80180Fu, silent_read, silent_read, silent_read,
                                silent_write, silent_write, silent_write, nullptr}));
    boot();
    psx::io_attach(drive);
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: no disc: the drive does not answer\n" +
                         "openbios: nothing to run; waiting\n");
}

TEST_F(OpenBiosBoot, EmptyDriveGivesOneLineAndTheShellWaits) {
    prepare(read_exe("bios_boot"), 0, 0);
    std::memset(g_psx_ram + 0xF800, 0, 2048);
    boot(); // the machine's drive holds no disc
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: no disc in the drive\n" + "openbios: nothing to run; waiting\n");
}

// Events and threads: the same outputs whatever carries the event calls and thread switches.
struct Model {
    const char* name;
    int hle_events;
    int hle_scheduler;
    bool guest_syscalls;
};

void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

class OpenBiosEventsAndThreads : public OpenBiosBoot, public ::testing::WithParamInterface<Model> {};

TEST_P(OpenBiosEventsAndThreads, GiveTheSameResults) {
    const Model& m = GetParam();
    if (m.guest_syscalls) setenv("PSX_SYSCALL_MODEL", "guest-exception", 1);
    psx::syscalls_reset_for_tests();
    psx::scheduler_reset_for_tests();
    psx_hle_scheduler_set_default(m.hle_scheduler);
    prepare(read_exe("bios_events"), m.hle_events, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xE7E7u);
    const uint32_t expected[13] = {0xF1, 1, 1, 1, 3, 1, 2, 1, 0xFF, 1, 0x7EAD, 1, 1};
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(out(i), expected[i]) << "output " << i;
    bool handled = false;
    for (uint64_t s = 0; s < psx_hle_ring_seq(); ++s) {
        const PsxHleRingEntry* e = psx_hle_ring_entry(s);
        handled |= e && e->kind == PSX_HLE_KIND_HANDLED;
    }
    EXPECT_EQ(handled, m.hle_events != 0) << "event calls carried by the runtime only with HLE on";
}

INSTANTIATE_TEST_SUITE_P(Models, OpenBiosEventsAndThreads,
                         ::testing::Values(Model{"LleScheduler", 0, 1, false}, Model{"HleScheduler", 1, 1, false},
                                           Model{"LleFibers", 0, 0, false}, Model{"HleFibers", 1, 0, false},
                                           Model{"LleGuestSyscalls", 0, 1, true},
                                           Model{"HleGuestSyscalls", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
