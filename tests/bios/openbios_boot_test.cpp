// OpenBIOS booted from reset by its bundled backend: a sideloaded EXE starts the way Exec
// promises, A0 calls reach the tty ring, and events and threads behave the same with the
// runtime's event HLE on or off, under either ChangeThread model.
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "support/temp_dir.h"
#include "openbios_boot_fixture.h"

namespace {

using namespace vdz_bios_test;

TEST_F(OpenBiosBoot, SideloadedExeStartsWithHeaderGpAndStackAndZeroedBss) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x14, 0x80123450u); // gp
    put32(exe, 0x30, 0x801FE000u); // stack base
    put32(exe, 0x34, 0x00001000u); // stack size
    prepare(exe, 0, 0);
    // Without BSS the zeroing check below would prove nothing: prepare fills exactly this range
    // with 0xA5, and output 0 can only be 0 if the BIOS cleared it.
    ASSERT_NE(psx::le::get32(&exe[0x2C]), 0u) << "the program has BSS to clear";
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
    EXPECT_EQ(out(60), 0x801FF000u) << "sp = stack base + stack size";
    EXPECT_EQ(out(61), 0x80123450u) << "gp from the header";
    EXPECT_EQ(out(0), 0u) << "BSS zeroed before entry";
    EXPECT_GE(out(6), bss_addr) << "the checked words are BSS";
}

TEST_F(OpenBiosBoot, PackedExeStartsWithTheGpAndStackItsHeaderCarries) {
    const std::vector<uint8_t> exe = read_exe("bios_boot"); // as tools/psxexe.py wrote it
    // Read from the file rather than written as a constant, because the value depends on how the
    // program was linked.
    const uint32_t gp = psx::le::get32(&exe[0x14]);
    ASSERT_NE(gp, 0u) << "the packer fills $gp from the linked program";
    prepare(exe, 0, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(out(60), GUEST_STACK_TOP);
    EXPECT_EQ(out(61), gp);
    EXPECT_EQ(out(0), 0u) << "BSS zeroed before entry";
}

TEST_F(OpenBiosBoot, WithoutAStackInTheHeaderTheDefaultStackIsUsed) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    // Base and size are both zeroed, so the sum of the two cannot supply a stack pointer either.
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
    // The host formats the same values the guest prints: "-42 abc 0000BEEF" and a newline give n =
    // 17. That count is both the expected printf result and the offset at which the rest of the
    // text starts.
    const int n = std::snprintf(expected, sizeof expected, "%d %s %08X\n", -42, "abc", 0xBEEFu);
    const std::string text = tty();
    // Stops the test on a mismatch, since the offsets taken from the text below count from the end
    // of the intro.
    ASSERT_EQ(text.substr(0, std::strlen(kIntro)), kIntro);
    EXPECT_EQ(text.substr(std::strlen(kIntro), n), expected);
    EXPECT_EQ(out(1), (uint32_t)n) << "printf returns the count";
    EXPECT_EQ(out(2), 8u) << "strlen";
    EXPECT_EQ(out(3), 112u) << "100 bytes round to 104 plus an 8-byte header";
    EXPECT_EQ(out(4), 1u) << "a freed block is handed out again";
    EXPECT_EQ(out(5), 0xFFFFFFFFu) << "an unknown function returns -1, never a success";
    const std::string rest = text.substr(std::strlen(kIntro) + n);
    // Matches only the start of the line, as the low digits of the caller's address change with
    // the program's layout.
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
    // SetUp emptied the ring, so counting from sequence 0 covers this boot alone.
    for (uint64_t s = 0; s < psx_hle_ring_seq(); ++s) {
        const PsxHleRingEntry* e = psx_hle_ring_entry(s);
        if (e && e->kind == PSX_HLE_KIND_BOOT_SKIP) {
            ++skips;
            // The ring records the site without its segment bits, so the shell's entry is masked
            // the same way before comparing.
            EXPECT_EQ(e->site, psx::openbios::kShellEntry & 0x1FFFFFFFu);
        }
    }
    EXPECT_EQ(skips, 1);

    // The same configuration does not skip a second boot.
    psx::scheduler_reset_for_tests();
    // The second boot is set up by hand because prepare would call psx_bios_hle_configure and arm
    // the skip again. The EXE has to be sideloaded anew after the memory reset, and the tty
    // emptied so that the intro found below belongs to this boot.
    psx_memory_reset();
    std::vector<uint8_t> exe = read_exe("bios_boot");
    ASSERT_EQ(psx::openbios::sideload_exe(exe.data(), exe.size()), "");
    psx_guest_tty_reset();
    ctx.pc = kResetPc;
    ctx.cop0[PSX_COP0_SR] = kBootSr;
    boot();
    EXPECT_EQ(tty().rfind(kIntro, 0), 0u) << tty();
}

// A digital pad answers 41 5A and its buttons (low byte first, active low); an empty port
// answers nothing and its buffer keeps 0xFF.
TEST_F(OpenBiosBoot, PadsAreReadAtVBlankOnceStarted) {
    prepare(read_exe("bios_pad"), 0, 0);
    // The pads are set after prepare, whose sio_init would otherwise come later and reset the
    // ports. In 0xB7E3 the low byte E3 reaches the buffer first, then B7.
    sio_set_pad_connected(0, 1);
    sio_set_pad_connected(1, 0);
    sio_set_pad_state(0xB7E3);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x9ADu);
    EXPECT_EQ(out(6), 2u) << "two VBlanks";
    EXPECT_EQ(out(5), 2u) << "InitPad";
    EXPECT_EQ(out(0), 0x00u) << "pad 1 answered";
    EXPECT_EQ(out(1), 0x41u) << "digital pad, one halfword";
    EXPECT_EQ(out(2), 0xE3u);
    EXPECT_EQ(out(3), 0xB7u);
    EXPECT_EQ(out(4), 0xFFu) << "no pad on port 2";
}

// The card in slot 1 as the devices' card file holds it; slot 2 empty.
TEST_F(OpenBiosBoot, MemoryCardCallsReportThroughTheirEventsAndReachTheCard) {
    vdz_test::TempDir cards;
    prepare(read_exe("bios_card"), 0, 0);
    ASSERT_EQ(memcard_init(cards.path().c_str()), 0);
    // Slots count from 0 here, so index 1 is the guest's slot 2; a null path leaves it without a
    // card.
    ASSERT_EQ(memcard_rebind_path(1, nullptr), 0);
    ASSERT_EQ(memcard_is_present(1), 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xCA4Du);
    EXPECT_EQ(out(0), 8u) << "a card not written since power-on is new";
    EXPECT_EQ(out(1), 1u) << "after _new_card it is ready";
    EXPECT_EQ(out(2), 1u) << "write done";
    EXPECT_EQ(out(3), 1u) << "read done";
    EXPECT_EQ(out(4), 1u) << "read back what was written";
    EXPECT_EQ(out(5), 4u) << "no card in slot 2";
    EXPECT_EQ(out(6), 0u) << "frame 1024 is past the end";
    // The guest's write has to be flushed to card1.mcd before the host reads that file.
    memcard_flush_all();
    const std::vector<uint8_t> card = vdz_test::read_bytes(cards.path() / "card1.mcd");
    ASSERT_EQ(card.size(), 131072u);
    // Frame 0x45 is 69, so its 128 bytes start at offset 8832; the first should be 0x5A and the
    // second 0x5B.
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(card[0x45 * 128 + i], i ^ 0x5Au) << "byte " << i;
    // Lets go of the card file before the temporary directory is removed, so no later test stays
    // bound to it.
    memcard_rebind_path(0, nullptr);
}

TEST_F(OpenBiosBoot, BadSideloadedHeaderGivesOneLineAndTheShellWaits) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x10, 0x80000100u); // entry in the kernel, outside the image
    prepare(exe, 0, 0);
    boot(); // the waiting shell ends the run: nothing can happen there
    EXPECT_EQ(g_sched_escape.code, 3u);
    // Comparing the whole text, not a part of it, also shows that the refusal is printed once and
    // nothing else follows.
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: sideloaded EXE refused: entry outside RAM\n" +
                         "openbios: nothing to run; waiting\n");
    EXPECT_NE(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);
}

// Stand in for the drive's registers: every read gives 0 and every write is dropped, so a command
// never gets a response.
uint32_t silent_read(uint32_t) { return 0; }
void silent_write(uint32_t, uint32_t) {}

TEST_F(OpenBiosBoot, SilentDriveGivesOneLineAndTheShellWaits) {
    prepare(read_exe("bios_boot"), 0, 0);
    std::memset(g_psx_ram + 0xF800, 0, 2048); // nothing sideloaded: the BIOS asks the drive
    // A copy, not a reference, because attaching the silent ports takes over this range and the
    // real drive must be put back afterwards.
    const psx::IoPort drive = *psx::io_port_at(0x1F801800u);
    ASSERT_TRUE(psx::io_attach({"silent cd-rom", 0x1F801800u, 0x1F80180Fu, silent_read, silent_read, silent_read,
                                silent_write, silent_write, silent_write, nullptr}));
    boot();
    // Restored before the checks, so a failing one cannot leave later tests with a silent drive.
    psx::io_attach(drive);
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: no disc: the drive does not answer\n" +
                         "openbios: nothing to run; waiting\n");
}

TEST_F(OpenBiosBoot, EmptyDriveGivesOneLineAndTheShellWaits) {
    prepare(read_exe("bios_boot"), 0, 0);
    // Removes the EXE that prepare always sideloads. Unlike the silent drive, this one responds
    // and reports that it is empty, hence the different line.
    std::memset(g_psx_ram + 0xF800, 0, 2048);
    boot(); // the machine's drive holds no disc
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: no disc in the drive\n" + "openbios: nothing to run; waiting\n");
}

// Events and threads: the same outputs whatever carries the event calls and thread switches.
struct Model {
    // Names the case in test output and forms the test's suffix, so it must be unique and hold
    // only letters and digits.
    const char* name;
    int hle_events;
    int hle_scheduler;
    bool guest_syscalls;
};

// GoogleTest finds this by argument lookup, so it must stay in Model's namespace; without it a
// failure would print the struct's raw bytes.
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

class OpenBiosEventsAndThreads : public OpenBiosBoot, public ::testing::WithParamInterface<Model> {};

TEST_P(OpenBiosEventsAndThreads, GiveTheSameResults) {
    const Model& m = GetParam();
    // Set before the resets, in the order SetUp uses, and removed again by TearDown so that the
    // next case starts without it.
    if (m.guest_syscalls) setenv("PSX_SYSCALL_MODEL", "guest-exception", 1);
    psx::syscalls_reset_for_tests();
    psx::scheduler_reset_for_tests();
    // Follows the scheduler reset so that the reset cannot undo the choice.
    psx_hle_scheduler_set_default(m.hle_scheduler);
    prepare(read_exe("bios_events"), m.hle_events, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xE7E7u);
    // Indexed by the guest's output number, not by the order of writing. Output 4 is the three
    // counter events, 6 is disable plus close at 1 each, and 7 is the one handler call out of two
    // deliveries.
    const uint32_t expected[13] = {0xF1, 1, 1, 1, 3, 1, 2, 1, 0xFF, 1, 0x7EAD, 1, 1};
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(out(i), expected[i]) << "output " << i;
    // Equal outputs cannot tell which side carried the calls, so the ring is searched for at least
    // one handled entry.
    bool handled = false;
    for (uint64_t s = 0; s < psx_hle_ring_seq(); ++s) {
        const PsxHleRingEntry* e = psx_hle_ring_entry(s);
        handled |= e && e->kind == PSX_HLE_KIND_HANDLED;
    }
    EXPECT_EQ(handled, m.hle_events != 0) << "event calls carried by the runtime only with HLE on";
}

// Three setups, each with event HLE off and on: the HLE scheduler, fibers, and the HLE scheduler
// with guest-exception syscalls. Fibers are not combined with guest syscalls.
INSTANTIATE_TEST_SUITE_P(Models, OpenBiosEventsAndThreads,
                         ::testing::Values(Model{"LleScheduler", 0, 1, false}, Model{"HleScheduler", 1, 1, false},
                                           Model{"LleFibers", 0, 0, false}, Model{"HleFibers", 1, 0, false},
                                           Model{"LleGuestSyscalls", 0, 1, true},
                                           Model{"HleGuestSyscalls", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
