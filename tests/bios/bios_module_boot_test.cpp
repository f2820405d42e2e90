// OpenBIOS translated by the generator's BIOS mode into a native module: loaded as start-up
// loads one, it boots a sideloaded EXE the way the bundled backend does, with its kernel
// running as compiled code.
#include <cstddef>
#include <cstring>

#include "codegen/bios/bios_module.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/kernel/bios_hle.h"
#include "machine/memory/dirty_pages.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "support/temp_dir.h"
#include "openbios_boot_fixture.h"

namespace {

using namespace vdz_bios_test;

class ModuleBoot : public OpenBiosBoot {
  protected:
    const PsxBiosBackend* backend() override { return openbios_module(); }
};

TEST_F(ModuleBoot, CarriesTheImageFactsOfTheImageItWasBuiltFrom) {
    const PsxBiosBackend* m = openbios_module();
    ASSERT_NE(m, nullptr);
    const PsxBiosImageInfo& want = *psx_openbios_backend.image;
    const PsxBiosImageInfo& got = *m->image;
    EXPECT_EQ(got.size, 524288u);
    EXPECT_EQ(got.crc32, want.crc32);
    EXPECT_EQ(got.image_wordsum, want.image_wordsum);
    EXPECT_STREQ(got.sha256, want.sha256);
    EXPECT_EQ(got.kbless_ram_lo, want.kbless_ram_lo);
    EXPECT_EQ(got.kbless_ram_hi, want.kbless_ram_hi);
    EXPECT_EQ(got.kbless_rom_off, want.kbless_rom_off);
    EXPECT_EQ(got.shell_entry_phys, want.shell_entry_phys);
    EXPECT_EQ(got.deliver_event_ret, want.deliver_event_ret);
    EXPECT_EQ(got.bundled, 0u) << "a module never comes with its own image";
    EXPECT_STREQ(got.image_id, "OpenBIOS module");
    EXPECT_NE(m->is_entry, nullptr);
    EXPECT_TRUE(m->is_entry(psx::openbios::kKernelMain));
    EXPECT_TRUE(m->is_entry(kResetPc));
    EXPECT_FALSE(m->is_entry(psx::openbios::kKernelMain + 4));
    // Kernel bodies sorted by key, inside the bless window.
    ASSERT_GT(m->kernel_body_count, 0u);
    for (uint32_t i = 0; i < m->kernel_body_count; ++i) {
        const PsxBiosKernelBody& b = m->kernel_bodies[i];
        if (i) {
            EXPECT_LT(m->kernel_bodies[i - 1].entry_key, b.entry_key);
        }
        EXPECT_GE(b.start & 0x1FFFFFFFu, got.kbless_ram_lo);
        EXPECT_LE(b.end & 0x1FFFFFFFu, got.kbless_ram_hi);
        EXPECT_LT(b.start, b.end);
    }
}

TEST_F(ModuleBoot, SideloadedExeStartsWithHeaderGpAndStackAndZeroedBss) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x14, 0x80123450u);
    put32(exe, 0x30, 0x801FE000u);
    put32(exe, 0x34, 0x00001000u);
    prepare(exe, 0, 0);
    const uint64_t hits = g_dispatch_static_hits;
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0x600Du);
    EXPECT_EQ(out(60), 0x801FF000u);
    EXPECT_EQ(out(61), 0x80123450u);
    EXPECT_EQ(out(0), 0u) << "BSS zeroed before entry";
    EXPECT_GT(g_dispatch_static_hits, hits) << "the kernel ran as compiled code";
}

TEST_F(ModuleBoot, A0PrintfLandsOnTheTtyRingExactly) {
    prepare(read_exe("bios_boot"), 0, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    char expected[64];
    const int n = std::snprintf(expected, sizeof expected, "%d %s %08X\n", -42, "abc", 0xBEEFu);
    const std::string text = tty();
    ASSERT_EQ(text.substr(0, std::strlen(kIntro)), kIntro);
    EXPECT_EQ(text.substr(std::strlen(kIntro), n), expected);
    EXPECT_EQ(out(1), (uint32_t)n);
    EXPECT_EQ(out(2), 8u);
    EXPECT_EQ(out(3), 112u);
    EXPECT_EQ(out(4), 1u);
    EXPECT_EQ(out(5), 0xFFFFFFFFu) << "an unknown function returns -1, never a success";
    EXPECT_EQ(text.substr(std::strlen(kIntro) + n).rfind("openbios: unknown call A0(BE) from 8001", 0), 0u);
}

TEST_F(ModuleBoot, BootSkipCallsTheHookAtTheShellOnce) {
    prepare(read_exe("bios_boot"), 1, 1);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(tty().find("openbios: shell"), std::string::npos) << tty();
}

// A digital pad answers 41 5A and its buttons (low byte first, active low); an empty port
// answers nothing and its buffer keeps 0xFF.
TEST_F(ModuleBoot, PadsAreReadAtVBlankOnceStarted) {
    prepare(read_exe("bios_pad"), 0, 0);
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
TEST_F(ModuleBoot, MemoryCardCallsReportThroughTheirEventsAndReachTheCard) {
    vdz_test::TempDir cards;
    prepare(read_exe("bios_card"), 0, 0);
    ASSERT_EQ(memcard_init(cards.path().c_str()), 0);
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
    memcard_flush_all();
    const std::vector<uint8_t> card = vdz_test::read_bytes(cards.path() / "card1.mcd");
    ASSERT_EQ(card.size(), 131072u);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(card[0x45 * 128 + i], i ^ 0x5Au) << "byte " << i;
    memcard_rebind_path(0, nullptr);
}

TEST_F(ModuleBoot, BadSideloadedHeaderGivesOneLineAndTheShellWaits) {
    std::vector<uint8_t> exe = read_exe("bios_boot");
    put32(exe, 0x10, 0x80000100u);
    prepare(exe, 0, 0);
    boot();
    EXPECT_EQ(g_sched_escape.code, 3u);
    EXPECT_EQ(tty(), std::string(kIntro) + "openbios: sideloaded EXE refused: entry outside RAM\n" +
                         "openbios: nothing to run; waiting\n");
}

struct Model {
    const char* name;
    int hle_events;
    int hle_scheduler;
};

void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

class ModuleEventsAndThreads : public ModuleBoot, public ::testing::WithParamInterface<Model> {};

TEST_P(ModuleEventsAndThreads, GiveTheSameResultsAsTheBundledBackend) {
    const Model& m = GetParam();
    psx_hle_scheduler_set_default(m.hle_scheduler);
    prepare(read_exe("bios_events"), m.hle_events, 0);
    boot();
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty();
    EXPECT_EQ(psx_read_word(GUEST_VALUE_ADDR), 0xE7E7u);
    const uint32_t expected[13] = {0xF1, 1, 1, 1, 3, 1, 2, 1, 0xFF, 1, 0x7EAD, 1, 1};
    for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(out(i), expected[i]) << "output " << i;
}

INSTANTIATE_TEST_SUITE_P(Models, ModuleEventsAndThreads,
                         ::testing::Values(Model{"LleScheduler", 0, 1}, Model{"HleScheduler", 1, 1},
                                           Model{"LleFibers", 0, 0}, Model{"HleFibers", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The table as the Part lays it out, read back by byte offset.
template <typename T>
T at(const PsxBiosModuleCallbacks& cb, size_t off) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&cb) + off, sizeof v);
    return v;
}

TEST(BiosModuleCallbacks, FillLaysOutTheTableAtItsFixedOffsets) {
    PsxBiosModuleCallbacks cb;
    std::memset(&cb, 0xEE, sizeof cb);
    psx_bios_module_fill_callbacks(&cb);
    EXPECT_EQ(sizeof cb, 192u);
    EXPECT_EQ(at<uint32_t>(cb, 0), 192u);
    EXPECT_EQ(at<uint32_t>(cb, 4), 0u);
    EXPECT_EQ(at<void*>(cb, 8), reinterpret_cast<void*>(&psx_arith_overflow));
    EXPECT_EQ(at<void*>(cb, 40), reinterpret_cast<void*>(&dirty_ram_dispatch));
    EXPECT_EQ(at<void*>(cb, 64), reinterpret_cast<void*>(&psx_kernel_bless_dispatchable));
    EXPECT_EQ(at<void*>(cb, 120), reinterpret_cast<void*>(&g_psx_bios_hle_hook));
    EXPECT_EQ(at<void*>(cb, 136), reinterpret_cast<void*>(&g_dispatch_static_hits));
    EXPECT_EQ(at<void*>(cb, 160), reinterpret_cast<void*>(&g_psx_ram_mask));
    for (size_t off = 8; off < 192; off += 8) EXPECT_NE(at<void*>(cb, off), nullptr) << "offset " << off;
}

} // namespace
