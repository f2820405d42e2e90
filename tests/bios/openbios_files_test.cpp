// OpenBIOS's file services called by guest programs it starts: files on a disc genisoimage
// made, read through the drive, and files on memory cards, whose card image is then
// checked against the card's documented layout. Every expected value is worked out by
// hand from the console's calling conventions and error codes.
#include <array>
#include <bitset>
#include <string>

#include "codegen/bios/openbios_layout.h"
#include "devices/cdrom/cdrom.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/seams/devices.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "openbios_boot_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace vdz_bios_test;

constexpr uint32_t kFail = 0xFFFFFFFFu;
// The console's error codes (ENOENT, ENXIO, ...).
constexpr uint32_t kErrNOENT = 2, kErrNXIO = 6, kErrBADF = 9, kErrFAULT = 14, kErrEXIST = 17, kErrNODEV = 19,
                   kErrINVAL = 22, kErrMFILE = 24, kErrNOSPC = 28, kErrROFS = 30, kErrFORMAT = 31;

struct Expect {
    uint32_t value;
    const char* what;
};

void expect_outputs(const std::vector<Expect>& want) {
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(out(uint32_t(i)), want[i].value) << "output " << i << ": " << want[i].what;
}

std::vector<uint8_t> guest_bytes(uint32_t addr, size_t n) {
    const uint8_t* p = g_psx_ram + (addr & 0x1FFFFFu);
    return {p, p + n};
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return {v.begin() + long(from), v.begin() + long(from + n)};
}

const std::string kFilesTree = std::string(VDZ_BIOS_DISC_DIR) + "/files_tree";

// The port is powered on afresh around each test: the cards' "not written since power-on"
// flag is the port's, and other tests expect it set. Each test runs with the bundled
// backend and with the native module built from the same image.
class OpenBiosFiles : public OpenBiosBoot, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        OpenBiosBoot::SetUp();
        sio_init();
    }
    void TearDown() override {
        cdrom_init("");
        memcard_rebind_path(0, nullptr);
        memcard_rebind_path(1, nullptr);
        sio_init();
        OpenBiosBoot::TearDown();
    }
    const PsxBiosBackend* backend() override { return GetParam() ? openbios_module() : &psx_openbios_backend; }
};

// The guest reading the file disc: what every call gave and the bytes that landed.
void expect_cdrom_file_results() {
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xF11Eu);
    const std::vector<uint8_t> data = vdz_test::read_bytes(kFilesTree + "/DATA.BIN");
    const std::vector<uint8_t> nested = vdz_test::read_bytes(kFilesTree + "/SUB/NESTED.TXT");
    ASSERT_EQ(data.size(), 5000u);
    ASSERT_EQ(nested.size(), 29u);
    expect_outputs({
        {2, "open: the first descriptor after the console's two"},
        {5000, "read of 8192 gives the file's 5000 bytes"},
        {kFail, "read at the end"},
        {kErrINVAL, "errno"},
        {kErrINVAL, "the file's own error"},
        {3000, "lseek from the start"},
        {100, "read 100"},
        {3050, "lseek back 50 from the position"},
        {5000, "lseek to the end"},
        {kFail, "lseek past the end"},
        {kErrINVAL, "errno"},
        {2048, "lseek to the second sector"},
        {2952, "read from there to the end"},
        {kFail, "read into the kernel's RAM"},
        {kErrFAULT, "errno"},
        {2, "close gives the descriptor"},
        {kFail, "close again"},
        {kErrBADF, "errno"},
        {kFail, "open a missing file"},
        {kErrNOENT, "errno"},
        {kFail, "open the disc for writing"},
        {kErrROFS, "errno"},
        {kFail, "open on an unknown device"},
        {kErrNODEV, "errno"},
        {2, "A0 open of a file in a directory"},
        {6, "A0 lseek"},
        {23, "A0 read: the 29-byte file from byte 6"},
        {2, "A0 close"},
        {1, "CdReadSector of one sector"},
        {kFail, "CdReadSector of none"},
        {kFail, "read on a descriptor never opened"},
        {kErrBADF, "errno"},
        {kFail, "an unknown B0 call"},
        {kFail, "Krom2RawAdd: no font in this BIOS"},
        {14, "fourteen files open at once"},
        {kFail, "a fifteenth"},
        {kErrMFILE, "errno"},
        {2, "after closing them the first descriptor again"},
    });
    EXPECT_EQ(guest_bytes(0x80100000u, 5000), data);
    EXPECT_EQ(guest_bytes(0x80100000u + 5000, 3192), std::vector<uint8_t>(3192, 0xEE)) << "nothing past the file";
    EXPECT_EQ(guest_bytes(0x80104000u, 100), slice(data, 3000, 100));
    EXPECT_EQ(guest_bytes(0x80104000u + 100, 4), std::vector<uint8_t>(4, 0xEE));
    EXPECT_EQ(guest_bytes(0x80105000u, 2952), slice(data, 2048, 2952));
    EXPECT_EQ(guest_bytes(0x80105000u + 2952, 1144), std::vector<uint8_t>(1144, 0xEE));
    EXPECT_EQ(guest_bytes(0x80107000u, 23), slice(nested, 6, 23));
    const std::vector<uint8_t> iso = vdz_test::read_bytes(std::string(VDZ_BIOS_DISC_DIR) + "/files.iso");
    ASSERT_GE(iso.size(), 17u * 2048);
    EXPECT_EQ(guest_bytes(0x80108000u, 2048), slice(iso, 16 * 2048, 2048)) << "the volume descriptor";
    const std::string t = tty();
    EXPECT_NE(t.find("openbios: unknown call B0(5F) from 8001"), std::string::npos) << t;
    EXPECT_NE(t.find("openbios: Krom2RawAdd: this BIOS holds no kanji font\n"), std::string::npos) << t;
}

// The file disc in the drive, the guest sideloaded; what no read may touch stays 0xEE.
void prepare_file_disc() {
    std::memset(g_psx_ram + 0x100000, 0xEE, 0x10000);
    cdrom_init((std::string(VDZ_BIOS_DISC_DIR) + "/files.iso").c_str());
    ASSERT_EQ(cdrom_has_disc(), 1);
}

TEST_P(OpenBiosFiles, CdromFilesReadTheBytesOnTheDisc) {
    prepare(read_exe("bios_cdfile"), 0, 0);
    prepare_file_disc();
    boot();
    expect_cdrom_file_results();
}

// A program with its interrupts on reads sectors while its VBlank handler counts: the
// kernel's sleep on the drive leaves the program's line open, so the handler runs once
// per frame the reads took (scanlines / 263 on NTSC), though each read's seek spans
// frames, and the sectors are the disc's.
TEST_P(OpenBiosFiles, AProgramsVblankHandlerRunsEveryFrameOfADriveWait) {
    prepare(read_exe("bios_cd_vblank"), 0, 0);
    prepare_file_disc();
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xCDB1u);
    EXPECT_EQ(out(0), 12u) << "every read succeeded";
    const double frames = out(2) / 263.0;
    EXPECT_GE(frames, 12.0) << "a frame or more per read";
    EXPECT_NEAR(double(out(1)), frames, 1.0) << out(1) << " handler calls over " << out(2) << " scanlines";
    const std::vector<uint8_t> iso = vdz_test::read_bytes(std::string(VDZ_BIOS_DISC_DIR) + "/files.iso");
    ASSERT_GE(iso.size(), 151u * 2048);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(guest_bytes(0x80100000u + 2048 * i, 2048), slice(iso, ((i & 1) ? 150 : 16) * 2048, 2048))
            << "read " << i;
}

// The same reads with a custom exit set that returns from the exception into the
// interrupted code: the exit runs on the VBlanks inside the drive waits, and the waits it
// returns into still wake on the drive's answer, so the reads take as long as without it
// (a wait that lost its line would sleep out its whole bound, about eleven frames a read).
TEST_P(OpenBiosFiles, ACustomExitThatReturnsIntoADriveWaitLeavesTheReadsTheirSpeed) {
    prepare(read_exe("bios_cd_custom_exit"), 0, 0);
    prepare_file_disc();
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xCDE1u);
    EXPECT_EQ(out(0), 12u) << "every read succeeded";
    EXPECT_GE(out(1), 6u) << "the custom exit ran in the reads' waits";
    EXPECT_GE(out(2), 6u * 263) << "a frame or more per read";
    EXPECT_LE(out(3), out(2) + 2 * 263) << out(3) << " scanlines with the exit against " << out(2) << " without";
}

// A drive answer landing anywhere from the kernel arming the CD line to its sleep, and CD
// interrupts with no answer behind them: the wait takes the first, sleeps again after the
// others, and the guest reads the same bytes. A wait that lost the answer would run out
// and fail its read. The interpreted kernel gets the events from a step hook at chosen
// instructions of its waits, the n-th wait at its (n mod 64)-th instruction after the arm.
constexpr uint32_t kCdLine = 2;
constexpr uint32_t kSweep = 64; // instructions from the arm to past the sleep's first passes

struct WakeHook {
    bool counting = false;
    uint32_t steps = 0, target = 0, waits = 0, landed = 0, spurious = 0;
    std::bitset<kSweep> tried; // instructions after the arm an answer was landed at
};
WakeHook s_hook;

class OpenBiosDriveWakes : public OpenBiosBoot {
  protected:
    // The drive's flag register, read only while the kernel holds index 1.
    static bool index_is_one() { return (cdrom_read(0x1F801800u) & 3u) == 1; }
    static bool answer_waits() { return (cdrom_read(0x1F801803u) & 7u) != 0; }

    // Time runs to the drive's next event until it answers.
    static void land_the_answer() {
        if (!index_is_one() || answer_waits()) return;
        for (int k = 0; k < 8 && !answer_waits(); ++k) {
            const uint32_t d = cdrom_cycles_to_irq(0xFFFFFFFFu);
            if (d == 0xFFFFFFFFu) return;
            psx_advance_cycles(d ? d : 1);
        }
        if (answer_waits()) ++s_hook.landed;
    }

    static void on_step(CPUState* ctx, uint32_t pc, uint64_t) {
        WakeHook& h = s_hook;
        if (pc == psx::openbios::kLineArm && ctx->gpr[4] == (1u << kCdLine)) {
            h.counting = true;
            h.steps = 0;
            h.target = h.waits++ % kSweep;
            return;
        }
        if (!h.counting) return;
        if (h.waits % 3 == 0) {
            // Every third wait: an interrupt of the CD line at the sleep's first instruction.
            if (pc == psx::openbios::kLineSleep && index_is_one() && !answer_waits()) {
                psx_irq_raise(kCdLine, 0);
                ++h.spurious;
                h.counting = false;
            }
            return;
        }
        if (h.steps++ == h.target) {
            land_the_answer();
            h.tried.set(h.target);
            h.counting = false;
        }
    }

    void SetUp() override {
        OpenBiosBoot::SetUp();
        s_hook = {};
    }
    void TearDown() override {
        g_psx_cpu_step_boundary_cb = nullptr;
        cdrom_init("");
        OpenBiosBoot::TearDown();
    }
};

TEST_F(OpenBiosDriveWakes, AnswersBetweenTheArmAndTheSleepAndWakesWithoutAnswerReadTheSameBytes) {
    prepare(read_exe("bios_cdfile"), 0, 0);
    prepare_file_disc();
    g_psx_cpu_step_boundary_cb = on_step;
    boot();
    g_psx_cpu_step_boundary_cb = nullptr;
    expect_cdrom_file_results();
    EXPECT_TRUE(s_hook.tried.all()) << s_hook.tried << " over " << s_hook.waits << " waits";
    EXPECT_GE(s_hook.landed, 20u);
    EXPECT_GE(s_hook.spurious, 10u);
}

// A directory frame as the card's format lays it out: state, size, next block, name, XOR.
std::array<uint8_t, 128> dir_frame(uint8_t state, uint32_t size, uint16_t next, const std::string& name) {
    std::array<uint8_t, 128> f{};
    f[0] = state;
    for (int i = 0; i < 4; ++i) f[4 + i] = uint8_t(size >> (8 * i));
    f[8] = uint8_t(next);
    f[9] = uint8_t(next >> 8);
    std::memcpy(&f[10], name.data(), name.size());
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f[i];
    f[127] = x;
    return f;
}

std::array<uint8_t, 128> frame_at(const std::vector<uint8_t>& card, uint32_t frame) {
    std::array<uint8_t, 128> f{};
    std::memcpy(f.data(), &card[frame * 128], 128);
    return f;
}

TEST_P(OpenBiosFiles, CardFilesFollowTheCardsLayoutAndRefuseBadInput) {
    vdz_test::TempDir cards;
    prepare(read_exe("bios_cardfile"), 0, 0);
    ASSERT_EQ(memcard_init(cards.path().c_str()), 0);
    ASSERT_EQ(memcard_rebind_path(1, nullptr), 0);
    ASSERT_EQ(memcard_is_present(1), 0);
    std::vector<uint8_t> blank(131072);
    memcard_format(blank.data());
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xCAF1u);
    expect_outputs({
        {0, "FirstFile on a blank card"},
        {kErrNOENT, "errno"},
        {2, "open with create, two blocks"},
        {2, "close"},
        {kFail, "create it again"},
        {kErrEXIST, "errno"},
        {2, "open for writing"},
        {8448, "write 66 frames"},
        {kFail, "write 100 bytes"},
        {kErrINVAL, "errno"},
        {16256, "lseek to the last frame"},
        {kFail, "write two frames from there"},
        {kErrNOSPC, "errno"},
        {2, "close"},
        {2, "open for reading"},
        {8448, "read 66 frames"},
        {1, "read back what was written"},
        {16384, "lseek to the end"},
        {kFail, "read at the end"},
        {kErrINVAL, "errno"},
        {kFail, "create with a 21-character name"},
        {kErrINVAL, "errno"},
        {2, "create with a 20-character name"},
        {1, "FirstFile: the first block of the first file"},
        {0x50, "its attribute"},
        {16384, "its size"},
        {1, "its name"},
        {3, "NextFile: the second file's block"},
        {8192, "its size"},
        {1, "its name, all 20 characters"},
        {0, "NextFile: no more"},
        {1, "FirstFile with a '?'"},
        {1, "rename"},
        {kFail, "open under the old name"},
        {kErrNOENT, "errno"},
        {0, "rename onto a name in use"},
        {kErrEXIST, "errno"},
        {1, "erase"},
        {0, "erase again"},
        {kErrNOENT, "errno"},
        {kFail, "create 15 blocks with 14 free"},
        {kErrNOSPC, "errno"},
        {2, "create 14 blocks"},
        {kFail, "create on a full card"},
        {kErrNOSPC, "errno"},
        {kFail, "create on the empty slot 2"},
        {kErrNXIO, "errno"},
        {0x11, "card status of slot 2: no card"},
        {0x01, "card status of slot 1: ready"},
        {0, "format of the empty slot"},
        {kErrNXIO, "errno"},
        {0, "FirstFile on the empty slot"},
        {kFail, "a multitap's card"},
        {kErrNODEV, "errno"},
    });

    std::vector<uint8_t> card(131072);
    ASSERT_EQ(memcard_export_raw(0, card.data()), 0);
    const std::string name20 = "ABCDEFGHIJKLMNOPQRST";
    // FILL took the 14 free blocks in order (1, 2, 4..15), each frame naming the next one.
    EXPECT_EQ(frame_at(card, 1), dir_frame(0x51, 14 * 8192, 1, "FILL"));
    EXPECT_EQ(frame_at(card, 2), dir_frame(0x52, 0, 3, ""));
    EXPECT_EQ(card[2 * 128 + 127], 0x51) << "0x52 ^ 0x03";
    EXPECT_EQ(frame_at(card, 3), dir_frame(0x51, 8192, 0xFFFF, name20));
    for (uint32_t f = 4; f < 15; ++f) EXPECT_EQ(frame_at(card, f), dir_frame(0x52, 0, uint16_t(f), "")) << f;
    EXPECT_EQ(frame_at(card, 15), dir_frame(0x53, 0, 0xFFFF, ""));
    EXPECT_EQ(card[15 * 128 + 127], 0x53);
    // Block 0's other frames are the blank card's; SAVEA's bytes stay in blocks 1 and 2,
    // and the refused write left the last frame of block 2 as the blank card had it.
    EXPECT_EQ(slice(card, 0, 128), slice(blank, 0, 128));
    EXPECT_EQ(slice(card, 16 * 128, 48 * 128), slice(blank, 16 * 128, 48 * 128));
    std::vector<uint8_t> saved(8448);
    for (uint32_t i = 0; i < saved.size(); ++i) saved[i] = uint8_t(i * 7u + (i >> 7));
    EXPECT_EQ(slice(card, 8192, 8448), saved);
    EXPECT_EQ(slice(card, 2 * 8192 + 63 * 128, 128), std::vector<uint8_t>(128, 0xFF));
}

TEST_P(OpenBiosFiles, AnUnformattedCardIsRefusedUntilFormatted) {
    vdz_test::TempDir cards;
    vdz_test::write_bytes(cards.path() / "card1.mcd", std::vector<uint8_t>(131072, 0));
    prepare(read_exe("bios_card_format"), 0, 0);
    ASSERT_EQ(memcard_init(cards.path().c_str()), 0);
    ASSERT_EQ(memcard_rebind_path(1, nullptr), 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    expect_outputs({
        {kFail, "open on an unformatted card"},
        {kErrFORMAT, "errno"},
        {0, "FirstFile"},
        {kErrFORMAT, "errno"},
        {1, "format"},
        {2, "create after the format"},
        {2, "close"},
        {1, "card status: ready"},
    });
    std::vector<uint8_t> card(131072);
    ASSERT_EQ(memcard_export_raw(0, card.data()), 0);
    // The layout worked by hand: "MC" with its XOR 0x0E, free entries (0xA0, no next
    // block, XOR 0xA0), the broken-frame list (none: FFFFFFFF, XOR 0), frame 63 as frame 0.
    std::array<uint8_t, 128> mc{};
    mc[0] = 'M';
    mc[1] = 'C';
    mc[127] = 0x0E;
    EXPECT_EQ(frame_at(card, 0), mc);
    EXPECT_EQ(frame_at(card, 63), mc);
    EXPECT_EQ(frame_at(card, 1), dir_frame(0x51, 8192, 0xFFFF, "A"));
    for (uint32_t f = 2; f <= 15; ++f) {
        std::array<uint8_t, 128> free_entry{};
        free_entry[0] = 0xA0;
        free_entry[8] = free_entry[9] = 0xFF;
        free_entry[127] = 0xA0;
        EXPECT_EQ(frame_at(card, f), free_entry) << f;
    }
    for (uint32_t f = 16; f <= 35; ++f) {
        std::array<uint8_t, 128> none{};
        none[0] = none[1] = none[2] = none[3] = 0xFF;
        none[8] = none[9] = 0xFF;
        EXPECT_EQ(frame_at(card, f), none) << f;
    }
    // The same frames as the card files' own blank format writes.
    std::vector<uint8_t> blank(131072);
    memcard_format(blank.data());
    EXPECT_EQ(slice(card, 2 * 128, 34 * 128), slice(blank, 2 * 128, 34 * 128));
}

INSTANTIATE_TEST_SUITE_P(Backends, OpenBiosFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Module" : "Bundled"; });

} // namespace
