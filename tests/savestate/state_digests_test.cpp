// State digests on a machine that ran a guest program, each checked against zlib's crc32
// over bytes this test assembles from the parts' lists: the CPU fields, RAM with its low
// view, and the device sections as a raw container of the same moment stores them. Also
// the registers-only SPU mode, the serial port's metadata range and a title digest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "container_bytes.h"
#include "devices/sio/sio_snapshot.h"
#include "devices/sio/sio_state.h"
#include "devices/spu/spu.h"
#include "gpu/display_pixels.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/env_switches.h"
#include "machine/cpu/cpu_state.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/icache.h"
#include "netplay/netplay_profile.h"
#include "savestate/container/boot_state.h"
#include "savestate/selfcheck/selfcheck_switches.h"
#include "savestate/selfcheck/state_digests.h"
#include "support/test_bios_backend.h"

namespace {

namespace ct = vdz_test::container;
using Bytes = std::vector<uint8_t>;

// crc32 with a null buffer returns zlib's starting value, from which the real bytes are then
// summed.
uint32_t zcrc(const Bytes& b) { return uint32_t(crc32(crc32(0, nullptr, 0), b.data(), uInt(b.size()))); }
// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void add32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void add(Bytes& b, const void* p, size_t n) {
    b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
// Digests are combined by taking the CRC of their values as little-endian words, so both the order
// and the number of words change the result.
uint32_t words_crc(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) add32(b, w);
    return zcrc(b);
}

std::string captured_stderr(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Resumes one character after each hit, so overlapping hits count too: "aa" occurs twice in "aaa".
size_t count_of(const std::string& all, const std::string& part) {
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
}

// The digest callback takes no arguments, so the test hands it its value through this global.
uint32_t title_value = 0;
uint32_t title_digest() { return title_value; }

class StateDigests : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe e;
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &e), "");
        vdz_test::run_guest(&cpu, e.entry);
        cpu.pc = 0x80010000u;
        // The SPU mode is remembered once read, so a choice left by an earlier test has to be
        // forgotten here.
        psx::savestate::state_digests_reset_spu_mode();
    }
    // The variable goes first, then the switch that cached it, then the mode derived from the
    // switch. Clearing the registry removes the title profile, which would otherwise add its word
    // to other tests' core digests.
    void TearDown() override {
        unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        psx::switches::kRbSpuDigRegsOnly.reset();
        psx::savestate::state_digests_reset_spu_mode();
        psx::netplay::profile_registry_reset();
    }
    // The sections of a raw container taken now (it brings the devices up to the present).
    ct::Container container() {
        // The save allocates the buffer and the caller frees it; parsing works on the vector's own
        // copy.
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(boot_state_save_buffer_raw(&cpu, 1, 2, &data, &size), 1);
        Bytes b(data, data + size);
        std::free(data);
        return ct::parse(b);
    }
    // A missing section is reported as a failure and returned as empty bytes, so the test goes on
    // without using a null pointer.
    static Bytes section(ct::Container& c, uint32_t id) {
        ct::Section* s = c.find(id);
        EXPECT_NE(s, nullptr) << "section " << id;
        return s ? ct::payload(*s) : Bytes{};
    }

    CPUState cpu{};
};

TEST_F(StateDigests, CorePartsAreCrcsOverTheListedFields) {
    // Taken before the digests, so that both describe the same moment once the devices have caught
    // up.
    ct::Container c = container();
    CoreDigestParts p{};
    const uint32_t total = netplay_core_digest_parts(&cpu, &p);

    Bytes cpu_bytes;
    // The order is part of the digest: general registers, PC, HI, LO, then status, cause and
    // exception PC from coprocessor 0, then the GTE data and control registers.
    add(cpu_bytes, cpu.gpr, sizeof cpu.gpr);
    for (uint32_t w : {cpu.pc, cpu.hi, cpu.lo, cpu.cop0[12], cpu.cop0[13], cpu.cop0[14]}) add32(cpu_bytes, w);
    add(cpu_bytes, cpu.gte_data, sizeof cpu.gte_data);
    add(cpu_bytes, cpu.gte_ctrl, sizeof cpu.gte_ctrl);
    EXPECT_EQ(p.cpu, zcrc(cpu_bytes));

    // Guest cycles (section 6), I_STAT, I_MASK and the cycles since VBlank (section 4), the
    // instruction-cache tags.
    Bytes clock = section(c, 6);
    const Bytes irq = section(c, 4);
    clock.insert(clock.end(), irq.begin(), irq.end());
    add(clock, g_psx_icache_tv, sizeof g_psx_icache_tv);
    EXPECT_EQ(p.clock, zcrc(clock));
    EXPECT_EQ(p.timers, zcrc(section(c, 5)));

    Bytes ram;
    // The first 16 bytes come from the low view and the rest from main RAM at offset 16, so the
    // total length is still the RAM size.
    add(ram, memory_low_ram_view(), 16);
    add(ram, g_psx_ram + 16, g_psx_ram_size - 16);
    EXPECT_EQ(p.ram, zcrc(ram));
    EXPECT_EQ(p.dirty, zcrc(section(c, 14)));
    // Without a title this part is 0 and is left out of the total, which covers five words rather
    // than six with a zero at the end.
    EXPECT_EQ(p.mod, 0u);
    EXPECT_EQ(total, words_crc({p.cpu, p.clock, p.timers, p.ram, p.dirty}));
    EXPECT_EQ(p.total, total);
    EXPECT_EQ(netplay_core_digest(&cpu), total);
    // The master digest adds one thing to the core total, the CRC of section 11, which is the
    // CD-ROM's.
    EXPECT_EQ(netplay_master_digest(&cpu), words_crc({total, zcrc(section(c, 11))}));

    // Filled with ones to show that a null CPU clears every part and doesn't just return 0.
    CoreDigestParts none{1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(netplay_core_digest_parts(nullptr, &none), 0u);
    EXPECT_EQ(none.cpu | none.clock | none.timers | none.ram | none.dirty | none.mod | none.total, 0u);
    EXPECT_EQ(netplay_master_digest(nullptr), 0u);
}

TEST_F(StateDigests, ATitleDigestIsTheSixthWordOfTheTotal) {
    title_value = 0xC0FFEE11u;
    // Static because the registry is cleared in TearDown, after the test body's locals are gone.
    static DOZIzeNetplayProfile title{};
    title.plugin_id = "title";
    title.version = "1";
    title.state_digest = title_digest;
    ASSERT_EQ(psx_mod_register_netplay_profile(&title), 1);
    psx_mod_netplay_set_active(1);
    CoreDigestParts p{};
    const uint32_t total = netplay_core_digest_parts(&cpu, &p);
    EXPECT_EQ(p.mod, 0xC0FFEE11u);
    EXPECT_EQ(total, words_crc({p.cpu, p.clock, p.timers, p.ram, p.dirty, 0xC0FFEE11u}));
    // Guards against a title digest that is reported in its part but never reaches the total.
    EXPECT_NE(total, words_crc({p.cpu, p.clock, p.timers, p.ram, p.dirty}));
}

// Each device digest against its section's bytes.
TEST_F(StateDigests, DeviceDigestsAreCrcsOfTheirSections) {
    ct::Container c = container();
    Bytes gpu = section(c, 7);
    // The next line clears bytes 276 to 287, so the section must hold at least 288.
    ASSERT_GE(gpu.size(), 288u);
    std::memset(gpu.data() + 276, 0, 12); // the presentation-only helpers
    // VRAM is 1024 by 512 pixels of two bytes, 1 MiB, and follows the section's bytes in the same
    // CRC.
    add(gpu, gpu_get_vram(), 1024 * 512 * 2);
    EXPECT_EQ(netplay_av_digest(), zcrc(gpu));

    // The SPU digest is nested: the registers' CRC goes in as one word, followed by the raw SPU
    // RAM.
    const uint32_t spu_regs = zcrc(section(c, 9));
    Bytes spu;
    add32(spu, spu_regs);
    const Bytes spu_ram = section(c, 10);
    spu.insert(spu.end(), spu_ram.begin(), spu_ram.end());
    const uint32_t mdec = zcrc(section(c, 15));

    const Bytes sio = section(c, 13);
    // Five rising end offsets, the last equal to the section's size. The serial-port digest stops
    // at ends[3] and so leaves out the metadata, the fifth part.
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    ASSERT_EQ(ends[4], sio.size());
    const uint32_t sio_digest = zcrc(Bytes(sio.begin(), sio.begin() + ends[3]));

    const uint32_t aux = words_crc({zcrc(spu), mdec});
    struct Case {
        const char* name;
        uint32_t got, want;
    } cases[] = {
        {"cdrom", netplay_cdrom_digest(), zcrc(section(c, 11))},
        {"spu regs", netplay_spu_regs_digest(), spu_regs},
        {"mdec", netplay_mdec_digest(), mdec},
        {"dma", netplay_dma_digest(), zcrc(section(c, 12))},
        {"spu", netplay_spu_digest(), zcrc(spu)},
        {"aux", netplay_aux_digest(), aux},
        {"scratchpad", netplay_spad_digest(), zcrc(section(c, 3))},
        {"sio", netplay_sio_digest(), sio_digest},
        {"baseline", netplay_baseline_ext_digest(),
         words_crc({aux, zcrc(section(c, 11)), zcrc(section(c, 3)), zcrc(section(c, 12)), sio_digest})},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.name;

    SioDigestParts parts{};
    netplay_sio_digest_parts(&parts);
    const uint32_t got[5] = {parts.regs, parts.pads, parts.cards, parts.pacing, parts.meta};
    // Each part runs from the end of the one before it, so the five ranges cover the section
    // without gaps.
    uint32_t at = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i], zcrc(Bytes(sio.begin() + at, sio.begin() + ends[i]))) << "serial-port part " << i;
        at = ends[i];
    }
}

TEST_F(StateDigests, OneSpuRamByteChangesSpuAuxAndBaselineUnlessRegistersOnly) {
    uint8_t* spu_ram = spu_get_ram_ptr();
    ASSERT_NE(spu_ram, nullptr);
    struct Digests {
        uint32_t spu, aux, baseline, core;
    };
    // Takes all four digests at one moment, so a single changed byte can be compared across them.
    auto take = [&] {
        return Digests{netplay_spu_digest(), netplay_aux_digest(), netplay_baseline_ext_digest(),
                       netplay_core_digest(&cpu)};
    };
    const uint32_t at = 0x1234;
    const uint8_t was = spu_ram[at];

    const std::string quiet = captured_stderr([&] {
        const Digests a = take();
        // XOR with a nonzero value changes the byte whatever it held. The old value goes back
        // before the checks, so the second half starts from the same RAM.
        spu_ram[at] ^= 0x5A;
        const Digests b = take();
        spu_ram[at] = was;
        EXPECT_NE(a.spu, b.spu);
        EXPECT_NE(a.aux, b.aux);
        EXPECT_NE(a.baseline, b.baseline);
        EXPECT_EQ(a.core, b.core);
    });
    EXPECT_EQ(quiet.find("REGS-ONLY"), std::string::npos);

    // All three steps are needed in this order: set the variable, drop the switch's cached value,
    // then drop the mode taken from it.
    setenv("PSX_RB_SPU_DIG_REGS_ONLY", "1", 1);
    psx::switches::kRbSpuDigRegsOnly.reset();
    psx::savestate::state_digests_reset_spu_mode();
    const std::string said = captured_stderr([&] {
        const Digests a = take();
        spu_ram[at] ^= 0x5A;
        const Digests b = take();
        spu_ram[at] = was;
        EXPECT_EQ(a.spu, b.spu);
        EXPECT_EQ(a.aux, b.aux);
        EXPECT_EQ(a.baseline, b.baseline);
        // Even without SPU RAM the digest is a CRC over the registers' CRC as one word, not that
        // CRC itself.
        EXPECT_EQ(a.spu, words_crc({netplay_spu_regs_digest()}));
    });
    // The two rounds compute SPU-dependent digests six times, yet the notice appears once per mode
    // reset.
    EXPECT_EQ(count_of(said, "vavadadiz: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 \u2014 skip SPU RAM in "
                             "spu/aux)\n"),
              1u)
        << said;
}

// Only exactly "1" switches SPU RAM off.
TEST_F(StateDigests, RegistersOnlyNeedsExactlyOne) {
    // Near misses such as "11" and " 1" show that the whole string is compared, not its first
    // character or its numeric value.
    for (const char* v : {"0", "11", "yes", "", " 1"}) {
        setenv("PSX_RB_SPU_DIG_REGS_ONLY", v, 1);
        psx::switches::kRbSpuDigRegsOnly.reset();
        psx::savestate::state_digests_reset_spu_mode();
        const std::string said = captured_stderr([] { netplay_spu_digest(); });
        EXPECT_EQ(said, "") << "'" << v << "'";
        // With registers only, the two values would be equal, so a difference proves that SPU RAM
        // was included.
        EXPECT_NE(netplay_spu_digest(), words_crc({netplay_spu_regs_digest()})) << "'" << v << "'";
    }
}

TEST_F(StateDigests, TheSerialPortsMetadataChangesOnlyItsFifthPart) {
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    Bytes before(ends[4]), after(ends[4]);
    ASSERT_EQ(sio_snapshot_write(before.data()), 1);
    SioDigestParts a{}, b{};
    netplay_sio_digest_parts(&a);
    const uint32_t sio_a = netplay_sio_digest();

    const uint8_t was = psx::sio::g_sio.pad.analog_kind;
    // Picks a value that differs from the current one in any case: 1 becomes 2, and everything
    // else becomes 1.
    psx::sio::g_sio.pad.analog_kind = was == 1 ? 2 : 1;
    ASSERT_EQ(sio_snapshot_write(after.data()), 1);
    netplay_sio_digest_parts(&b);
    const uint32_t sio_b = netplay_sio_digest();
    // Restored before the first ASSERT below, which could leave the test early and pass the change
    // on to later tests.
    psx::sio::g_sio.pad.analog_kind = was;

    // The change lies in the metadata range alone.
    size_t first_diff = before.size();
    // The first differing byte is enough: if it lies at or after ends[3], so do all later ones.
    // With no difference first_diff stays at the size, which the ASSERT_LT catches.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            first_diff = i;
            break;
        }
    ASSERT_LT(first_diff, before.size());
    ASSERT_GE(first_diff, ends[3]);

    EXPECT_EQ(a.regs, b.regs);
    EXPECT_EQ(a.pads, b.pads);
    EXPECT_EQ(a.cards, b.cards);
    EXPECT_EQ(a.pacing, b.pacing);
    EXPECT_NE(a.meta, b.meta);
    // The combined digest stays equal because it ends before the metadata, though the separate
    // metadata part has changed.
    EXPECT_EQ(sio_a, sio_b);
}

} // namespace
