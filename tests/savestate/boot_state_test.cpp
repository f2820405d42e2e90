// The machine-state container on the state of a machine that ran guest programs: the
// byte layout a save produces, every broken container refused before anything is applied,
// the header checker's list, the comparison profile, a save/run/load round trip, the
// publish of a file save, and the VRAM mirror of raw captures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "container_bytes.h"
#include "gpu/gpu.h"
#include "gpu/vram_dirty.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "savestate/container/boot_state.h"
#include "savestate/slots/savestate_services.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace ct = vdz_test::container;
using Bytes = std::vector<uint8_t>;

// The load helper passes the same two words as save, so a refusal there comes from the container's
// contents and not from a foreign BIOS or entry.
constexpr uint32_t kBios = 0x1BADB002u;
// Works out to 0x80015EED, which differs from the resume PC 0x80010000, so the entry word in the
// header cannot be mistaken for the PC in the CPU section.
constexpr uint32_t kEntry = 0x80010000u ^ 0x5EED;
// Printed by every load refused for its contents. The raster tests expect it right after a more
// specific line, while the RAM size refusal prints its own line without it.
constexpr const char* kGeneric =
    "boot_state: reject - incomplete, duplicate, malformed or unallocatable state (preflight or resume acceptance "
    "failed)\n";

// What a refused load must leave exactly as it was.
struct MachineImage {
    // Deep copies, so running the guest afterwards does not change an image already taken.
    Bytes ram, vram_bytes, scratchpad, cpu;
    bool operator==(const MachineImage&) const = default;
};

// RAM, VRAM and scratchpad come from the machine's globals; only the CPU context is passed in.
MachineImage image_of(const CPUState& cpu) {
    MachineImage m;
    m.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_size);
    m.vram_bytes.assign((const uint8_t*)vram, (const uint8_t*)vram + sizeof vram);
    m.scratchpad.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024);
    // Raw bytes, including padding and the callback pointers. Compare images of the same CPUState
    // object only, since a copy need not match in its padding.
    m.cpu.assign((const uint8_t*)&cpu, (const uint8_t*)&cpu + sizeof cpu);
    return m;
}

// Every test starts from a machine that has already run gpu_frame.exe, so the saved sections
// describe a used machine and not a freshly reset one. The helpers wrap the buffer calls with one
// fixed pair of identity words.
class BootState : public ::testing::Test {
  protected:
    void SetUp() override {
        // The machine lives in globals shared by all tests of the process, so it is reset before
        // the guest program runs.
        vdz_test::reset_machine(&cpu);
        run("gpu_frame.exe");
        cpu.pc = 0x80010000u; // a resume point, as a safe point would give
    }
    // Tracking is a global switch that the raw capture test turns on. Clearing it here covers a
    // test that stops early at a failed ASSERT.
    void TearDown() override { gpu_vram_dirty_set_tracking(0); }

    // An empty string from the loader means success; otherwise the text is the failure shown, and
    // nothing is run.
    void run(const std::string& exe) {
        vdz_test::LoadedExe e;
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/" + exe, &e), "");
        vdz_test::run_guest(&cpu, e.entry);
    }
    // The save hands over a malloc-style buffer that the caller frees; the bytes are copied first
    // so tests own a plain vector. EXPECT is used because gtest's ASSERT macros cannot return from
    // a function with a result.
    Bytes save() {
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(boot_state_save_buffer(&cpu, kBios, kEntry, &data, &size), 1);
        Bytes out(data, data + size);
        std::free(data);
        return out;
    }
    // The load's result and what it printed.
    std::pair<int, std::string> load(const Bytes& b) {
        ::testing::internal::CaptureStdout();
        // Loads into the fixture's own cpu, so a refusal can be checked by comparing images of it
        // before and after.
        const int ok = boot_state_load_buffer(b.data(), b.size(), kBios, kEntry, &cpu);
        // Pushes out text still held in stdio's buffer, so that it lands in the capture.
        std::fflush(stdout);
        return {ok, ::testing::internal::GetCapturedStdout()};
    }

    CPUState cpu{};
};

TEST_F(BootState, SavedContainerHasTheHeaderAndSectionOrderOfTheFormat) {
    const Bytes b = save();
    ASSERT_GE(b.size(), 36u);
    // Read as a little-endian word these four bytes are 0x50535842, the value the file save test
    // looks for.
    EXPECT_EQ(b[0], 0x42);
    EXPECT_EQ(b[1], 0x58);
    EXPECT_EQ(b[2], 0x53);
    EXPECT_EQ(b[3], 0x50);
    // Offset 4 holds the format version; the broken containers write 18 here.
    EXPECT_EQ(ct::u32(&b[4]), 17u);
    EXPECT_EQ(ct::u32(&b[8]), kBios);
    EXPECT_EQ(ct::u32(&b[12]), kEntry);
    // Compared with the live value and not a constant, because the hash belongs to the code
    // generator this binary was built with.
    EXPECT_EQ(ct::u32(&b[16]), overlay_loader_codegen_hash());
    EXPECT_EQ(ct::u32(&b[20]), 37u);
    EXPECT_EQ(ct::u32(&b[24]), 19u);
    ct::Container c = ct::parse(b);
    std::vector<uint32_t> ids;
    for (const auto& s : c.sections) ids.push_back(s.id);
    // The order is checked as well as the set: it is not ascending, with 23, 24 and 26 right after
    // 2, and 14 after 16. The broken container that erases the third section relies on it.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 23, 24, 26, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14, 18, 21,
                                          31}));
    const ct::Section* ram = c.find(2);
    ASSERT_NE(ram, nullptr);
    // Encoding 1 is a 32-bit inflated size followed by a zlib stream, so the first stored word is
    // 2097152 for 2 MiB of RAM.
    EXPECT_EQ(ram->encoding, 1u);
    EXPECT_EQ(ct::u32(ram->stored.data()), 2097152u);
    EXPECT_EQ(ct::payload(*ram), Bytes(g_psx_ram, g_psx_ram + 2097152));
    const ct::Section* irq = c.find(4);
    ASSERT_NE(irq, nullptr);
    EXPECT_EQ(irq->encoding, 0u);
    // The eight-byte test below cuts this section to its first 8 bytes, and the cycles since
    // VBlank then load as 0.
    EXPECT_EQ(irq->stored.size(), 12u);
    // Below 256 bytes nothing is compressed; the CPU section holds the resume PC.
    const ct::Section* regs = c.find(1);
    ASSERT_NE(regs, nullptr);
    EXPECT_EQ(regs->encoding, 1u); // 592 bytes
    // The section is compressed, so it has to be inflated before offset 128 means anything.
    EXPECT_EQ(ct::u32(ct::payload(*regs).data() + 128), 0x80010000u);
    EXPECT_EQ(c.find(18)->encoding, 0u);
}

// One way to damage a good container. make takes its argument by value, so each entry breaks its
// own copy and the damage never adds up.
struct Broken {
    const char* name;
    std::function<Bytes(ct::Container)> make;
};

// Throws instead of returning null, so an entry whose section has gone from the format fails
// loudly. The reference points into c.sections and is lost once that vector grows.
ct::Section& must(ct::Container& c, uint32_t id) {
    ct::Section* s = c.find(id);
    if (!s) throw std::runtime_error("section missing");
    return *s;
}

// Each entry breaks a single rule and leaves the rest well formed, so that rule is what the
// refusal shows. All of them must end in the generic line.
const Broken kBroken[] = {
    {"one trailing byte",
     [](ct::Container c) {
         // The count and all lengths still agree; the last section simply ends one byte before the
         // buffer does.
         Bytes b = ct::build(c);
         b.push_back(0);
         return b;
     }},
    {"one section fewer than counted",
     [](ct::Container c) {
         // Counted before the pop: with the 22 sections of a plain save, the header says 22 and 21
         // follow.
         const uint32_t n = (uint32_t)c.sections.size();
         c.sections.pop_back();
         return ct::build(c, n);
     }},
    {"a section running past the end",
     [](ct::Container c) {
         // Done to the last section, where no later bytes can make up the missing one. Only the
         // written length changes, not the data.
         c.sections.back().declared_length = c.sections.back().stored.size() + 1;
         return ct::build(c);
     }},
    {"U one more than the inflated size",
     [](ct::Container c) {
         // Only the size prefix changes; the zlib stream behind it still inflates to 2097152
         // bytes, one short of the claim.
         ct::put32(must(c, 2).stored.data(), 2097152u + 1);
         return ct::build(c);
     }},
    {"U one less than the inflated size",
     [](ct::Container c) {
         // The opposite case: the stream yields one byte more than the prefix leaves room for.
         ct::put32(must(c, 2).stored.data(), 2097152u - 1);
         return ct::build(c);
     }},
    {"U of 0",
     [](ct::Container c) {
         ct::put32(must(c, 2).stored.data(), 0);
         return ct::build(c);
     }},
    {"a repeated id",
     [](ct::Container c) {
         // push_back copes with a reference into its own vector, even when it has to reallocate.
         c.sections.push_back(must(c, 3));
         return ct::build(c);
     }},
    {"id 20",
     [](ct::Container c) {
         // Ids 20 and 25 are refused, unlike ids 0 and 40, which a later test shows being skipped
         // as unknown.
         c.sections.push_back(ct::raw(20, Bytes(4)));
         return ct::build(c);
     }},
    {"id 25",
     [](ct::Container c) {
         c.sections.push_back(ct::raw(25, Bytes(4)));
         return ct::build(c);
     }},
    {"version 18 without section 22",
     [](ct::Container c) {
         // Sections 22 and version 18 go together: this entry has the version without the section,
         // and a later one has the section without the version.
         c.set_word(4, 18);
         return ct::build(c);
     }},
    {"version 17 with section 22",
     [](ct::Container c) {
         c.sections.push_back(ct::raw(22, Bytes(4)));
         return ct::build(c);
     }},
    {"an unknown encoding",
     [](ct::Container c) {
         // Saves use 0 for raw and 1 for zlib; 2 is the first value past them.
         must(c, 3).encoding = 2;
         return ct::build(c);
     }},
    {"a missing required section",
     [](ct::Container c) {
         // Index 2 is the third section in the order a save writes, after ids 1 and 2.
         c.sections.erase(c.sections.begin() + 2); // 23
         return ct::build(c);
     }},
    {"a game-started flag of 2",
     [](ct::Container c) {
         // Section 18 is stored raw, so its flag byte can be changed in place.
         must(c, 18).stored[0] = 2;
         return ct::build(c);
     }},
    {"a CPU load-delay stage without a register",
     [](ct::Container c) {
         // The CPU section is compressed, so it is inflated, edited and packed again. Register 0
         // at offset 580 and stage 1 at offset 588 are each within range; it is the pair that is
         // refused.
         Bytes regs = ct::payload(must(c, 1));
         ct::put32(regs.data() + 580, 0);
         ct::put32(regs.data() + 588, 1);
         must(c, 1) = ct::deflated(1, regs);
         return ct::build(c);
     }},
    {"a raster section in a run without the raster model",
     [](ct::Container c) {
         // 240 bytes is the size a real raster section has, so the length gives no reason to
         // refuse it.
         c.sections.push_back(ct::raw(27, Bytes(240)));
         return ct::build(c);
     }},
};

TEST_F(BootState, BrokenContainersAreRefusedWithTheMachineUntouched) {
    const ct::Container good = ct::parse(save());
    // The machine moves on, so that a load that applied anything would show.
    run("vblank_wait.exe");
    // Differs from the saved PC 0x80010000, so a CPU section applied by a refused load would show
    // up in the image.
    cpu.pc = 0x80012340u;
    const MachineImage before = image_of(cpu);
    for (const Broken& b : kBroken) {
        const auto [ok, out] = load(b.make(good));
        EXPECT_EQ(ok, 0) << b.name;
        EXPECT_NE(out.find(kGeneric), std::string::npos) << b.name << ": " << out;
        // Compared after each entry and not once at the end, so a partial load is reported under
        // the name of the container that caused it.
        EXPECT_TRUE(image_of(cpu) == before) << b.name;
    }
}

TEST_F(BootState, SectionsWithUnknownIdsAreSteppedOverAndTheStateLoads) {
    ct::Container c = ct::parse(save());
    // Taken before the next program runs; the load has to bring the machine back to exactly this.
    const MachineImage saved = image_of(cpu);
    // Placed between known sections and 7 bytes long, so stepping over it must follow the declared
    // length and not some alignment. The second unknown section is compressed and comes last.
    c.sections.insert(c.sections.begin() + 1, ct::raw(0, Bytes(7, 0xEE)));
    c.sections.push_back(ct::deflated(40, Bytes(300, 0x11)));
    run("vblank_wait.exe");
    const auto [ok, out] = load(ct::build(c));
    EXPECT_EQ(ok, 1) << out;
    EXPECT_TRUE(image_of(cpu) == saved);
}

TEST_F(BootState, EightByteInterruptSectionLoadsWithNoCyclesSinceVBlank) {
    ct::Container c = ct::parse(save());
    // Drops the last 4 of the section's 12 bytes.
    must(c, 4).stored.resize(8);
    run("vblank_wait.exe");
    // Without a nonzero value beforehand, the 0 expected after the load would prove nothing.
    ASSERT_NE(interrupts_get_cycles_since_vblank(), 0u);
    const auto [ok, out] = load(ct::build(c));
    EXPECT_EQ(ok, 1) << out;
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
}

TEST_F(BootState, TwoMiBStateInAnEightMiBRunNamesBothSizes) {
    const Bytes b = save();
    psx_mod_set_main_ram_8mb(1);
    psx_ram_apply_size_request();
    const auto [ok, out] = load(b);
    // The RAM size goes back before any check, so a failed expectation does not leave later tests
    // with 8 MiB.
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    EXPECT_EQ(ok, 0);
    // An exact comparison, so it also shows that the generic line is not printed in this case.
    EXPECT_EQ(out, "boot_state: reject \u2014 main_ram=2MiB(want 8MiB)\n");
}

TEST_F(BootState, CheckerListsBothWrongIntegrityWordsAndNothingElse) {
    const Bytes b = save();
    char message[256];
    EXPECT_EQ(boot_state_check_buffer(b.data(), b.size(), 0x11111111u, 0x22222222u, message, sizeof message), 0);
    // Both mismatches are reported in one list, so the checker does not stop at the first. The
    // words that agree are left out.
    char want[256];
    std::snprintf(want, sizeof want, "bios=%08X(want %08X),entry=%08X(want %08X)", kBios, 0x11111111u, kEntry,
                  0x22222222u);
    EXPECT_STREQ(message, want);
    // The buffer still holds the text of the refusal above, so an empty string shows that success
    // clears it.
    EXPECT_EQ(boot_state_check_buffer(b.data(), b.size(), kBios, kEntry, message, sizeof message), 1);
    EXPECT_STREQ(message, "");
    // One byte short of the 36-byte header.
    EXPECT_EQ(boot_state_check_buffer(b.data(), 35, kBios, kEntry, message, sizeof message), 0);
    EXPECT_STREQ(message, "missing_or_truncated");
}

// The NTSC raster comparison model, on for the scope's life.
struct RasterModelOn {
    // The variables are set first so that the frame clock's init runs with them in place; the
    // destructor clears them and runs init again in the same order.
    RasterModelOn() {
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
        interrupts_frame_clock_init();
    }
    // Also runs when a failed ASSERT leaves the test early, so the model does not stay on for
    // later tests.
    ~RasterModelOn() {
        unsetenv("PSX_INPUT_ROUTE_FIELD_MODEL");
        unsetenv("PSX_INPUT_ROUTE_FILE");
        interrupts_frame_clock_init();
    }
};

TEST_F(BootState, StateWithoutTheRasterModelIsRefusedInARunThatHasIt) {
    // Saved before the model is switched on, so the container has no section 27.
    const Bytes b = save();
    RasterModelOn on;
    // Confirms the environment took effect; otherwise the refusal below would be tested in the
    // wrong setup.
    ASSERT_EQ(boot_state_raster_section_active(), 1);
    const auto [ok, out] = load(b);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, std::string("boot_state: reject \u2014 comparison-profile section presence does not match the "
                               "active profile (raster=0 service=0 timers=0 dma_src=0)\n") +
                       kGeneric);
}

TEST_F(BootState, RasterRecordWhoseFractionDoesNotMatchItsCycleIsRefused) {
    RasterModelOn on;
    // Saved with the model on, which is what puts section 27 in the container.
    ct::Container c = ct::parse(save());
    // A reference into c, so the later edit of the record is part of the next build(c).
    ct::Section& raster = must(c, 27);
    ASSERT_EQ(raster.encoding, 0u);
    ASSERT_EQ(raster.stored.size(), 240u);
    // The record as written loads.
    {
        const auto [ok, out] = load(ct::build(c));
        ASSERT_EQ(ok, 1) << out;
    }
    const uint64_t cycle = ct::u64(raster.stored.data());
    // The factor is a multiple of 8, so the mask just takes the product modulo 65536: cycle 1
    // gives 38360, and cycle 2 gives 76720 - 65536 = 11184. Cutting the cycle to 32 bits is
    // harmless because only the low 16 bits of the product count.
    const uint32_t want = ((uint32_t)cycle * 38360u) & 0xFFF8u;
    // Flipping bit 3 moves the fraction by 8, which is still a value the mask allows, so only the
    // check against the cycle can catch it.
    ct::put32(raster.stored.data() + 16, want ^ 0x8u);
    const auto [ok, out] = load(ct::build(c));
    EXPECT_EQ(ok, 0);
    char line[160];
    std::snprintf(line, sizeof line, "[raster-wire] refusing raster state: fraction %u inconsistent with cycle %llu (want %u)\n",
                  want ^ 0x8u, (unsigned long long)cycle, want);
    EXPECT_EQ(out, std::string(line) + kGeneric);
}

TEST_F(BootState, SaveRunSixtyFramesLoadGivesTheSameStateAgain) {
    const Bytes first = save();
    run("vblank_wait_60.exe");
    const auto [ok, out] = load(first);
    ASSERT_EQ(ok, 1) << out;
    // rfind with position 0 is a starts-with test; the timings after this prefix vary from run to
    // run.
    EXPECT_EQ(out.rfind("savestate: load_timing read=0.0 inflate=", 0), 0u) << out;
    // What the loads' callers do before the guest resumes: the clock's batch and device
    // bookkeeping start over from the restored cycle counter.
    psx_cycles_resync_after_restore();
    const Bytes second = save();
    const ct::Container a = ct::parse(first), b = ct::parse(second);
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (size_t i = 0; i < a.sections.size(); ++i) {
        EXPECT_EQ(a.sections[i].id, b.sections[i].id);
        // Compares inflated payloads, so the result does not depend on how zlib packed them.
        EXPECT_TRUE(ct::payload(a.sections[i]) == ct::payload(b.sections[i])) << "section " << a.sections[i].id;
    }
}

// Mid-transfer on an SPU row of the source-profile DMA model: the container carries the rows
// twice, in the DMA section's "SDB1" tail and as the model's own section; a load after the
// transfer ran on puts the row back where it was saved.
TEST_F(BootState, SourceProfileDmaRowsRoundTripThroughTheContainer) {
    psx::dma_select_source_models_for_tests(false, 0x11); // upload GPU model with its SPU row
    // Bit 19 of the DMA control register enables channel 4, the SPU channel.
    dma_write(0x1F8010F0, 0x00080000u);
    dma_write(0x1F8010C0, 0x1000);
    dma_write(0x1F8010C4, 0x00640010u); // 100 blocks of 16 words, 48 cycles each
    // The start bit is in this word, so it is written last, after the address and block count.
    dma_write(0x1F8010C8, 0x01000201u);
    // Bit 4 is the SPU channel. The save must happen mid-transfer, or the rows would hold nothing
    // worth restoring.
    ASSERT_EQ(dma_source_transfer_active_mask(), 1u << 4);
    const Bytes first = save();
    ct::Container a = ct::parse(first);
    const ct::Section& dma = must(a, 12);
    const Bytes dma_payload = ct::payload(dma);
    // 271 bytes of DMA state and a 308-byte tail, which is a 12-byte head plus the same 296 bytes
    // as section 30.
    ASSERT_EQ(dma_payload.size(), 271u + 308u);
    EXPECT_EQ(std::memcmp(dma_payload.data() + 271, "SDB1", 4), 0);
    const Bytes wire = ct::payload(must(a, 30));
    ASSERT_EQ(wire.size(), 296u);
    EXPECT_TRUE(std::equal(wire.begin(), wire.end(), dma_payload.begin() + 271 + 12));

    // The whole transfer takes 100 x 16 x 48 = 76800 cycles, so 4096 cycles on it has moved but is
    // far from done.
    dma_source_gpu_service_at(psx_get_cycle_count() + 4096);
    Bytes moved(296);
    dma_src_wire_write(moved.data());
    // Proves the row really changed; if it had not, a load that restored nothing would pass.
    ASSERT_NE(moved, wire);
    const auto [ok, out] = load(first);
    ASSERT_EQ(ok, 1) << out;
    Bytes back(296);
    dma_src_wire_write(back.data());
    EXPECT_EQ(back, wire);
    psx::dma_select_models_for_tests(false, false);
}

TEST_F(BootState, RawAndCompressedSavesCarryTheSamePayloads) {
    uint8_t* raw = nullptr;
    size_t raw_size = 0;
    ASSERT_EQ(boot_state_save_buffer_raw(&cpu, kBios, kEntry, &raw, &raw_size), 1);
    const Bytes r(raw, raw + raw_size);
    std::free(raw);
    const ct::Container a = ct::parse(r), b = ct::parse(save());
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (size_t i = 0; i < a.sections.size(); ++i) {
        // Holds even for the 2 MiB of RAM, which a normal save compresses.
        EXPECT_EQ(a.sections[i].encoding, 0u);
        EXPECT_TRUE(ct::payload(a.sections[i]) == ct::payload(b.sections[i])) << "section " << a.sections[i].id;
    }
    uint32_t pc = 0;
    ASSERT_EQ(boot_state_peek_cpu_pc_buffer(r.data(), r.size(), &pc), 1);
    EXPECT_EQ(pc, 0x80010000u);
    const Bytes compressed = save();
    // Cleared so that the value from the raw container cannot satisfy the next check. Here the CPU
    // section must be inflated to find the PC.
    pc = 0;
    ASSERT_EQ(boot_state_peek_cpu_pc_buffer(compressed.data(), compressed.size(), &pc), 1);
    EXPECT_EQ(pc, 0x80010000u);
}

// Stream buffer iterators skip no whitespace, so the bytes arrive unchanged. A file that cannot be
// opened gives an empty vector.
Bytes file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(BootState, FileSavePublishesThroughItsTemporaryAndLoadsBack) {
    vdz_test::TempDir dir;
    const std::filesystem::path dest = dir.path() / "slot.pst";
    // Puts an older file in the way, so the save has to replace it. The unnamed stream closes at
    // the end of the statement, before the save starts.
    std::ofstream(dest, std::ios::binary) << "old state";
    ASSERT_EQ(boot_state_save(&cpu, kBios, kEntry, dest.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(dest.string() + ".tmp"));
    const Bytes saved = file_bytes(dest);
    EXPECT_EQ(ct::u32(saved.data()), 0x50535842u);
    uint32_t pc = 0;
    EXPECT_EQ(boot_state_peek_cpu_pc(dest.c_str(), &pc), 1);
    EXPECT_EQ(pc, 0x80010000u);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(boot_state_load(dest.c_str(), kBios, kEntry, &cpu), 1);
    EXPECT_EQ(boot_state_load((dir.path() / "none.pst").c_str(), kBios, kEntry, &cpu), 0);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Searched for and not compared whole, because the successful load before it may print too.
    EXPECT_NE(out.find("boot_state: reject \u2014 missing " + (dir.path() / "none.pst").string() + "\n"),
              std::string::npos)
        << out;
}

// Tests run as root, which ignores a read-only folder: the rename is made to fail by a
// destination that is a non-empty directory.
TEST_F(BootState, SaveWhoseRenameFailsLeavesTheDestinationAndNoTemporary) {
    vdz_test::TempDir dir;
    const std::filesystem::path dest = dir.path() / "slot.pst";
    // A regular file cannot be renamed over a directory, so the save gets as far as its last step
    // and fails there.
    std::filesystem::create_directory(dest);
    std::ofstream(dest / "keep.txt") << "keep";
    EXPECT_EQ(boot_state_save(&cpu, kBios, kEntry, dest.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dest));
    EXPECT_EQ(file_bytes(dest / "keep.txt"), Bytes({'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists(dest.string() + ".tmp"));
    // A temporary that cannot be created fails the same way and touches nothing.
    EXPECT_EQ(boot_state_save(&cpu, kBios, kEntry, (dir.path() / "no" / "slot.pst").c_str()), 0);
    // The slot.pst directory is the only entry left, so neither failed save dropped a file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(BootState, GameStartCaptureSavesOnceToTheArmedPath) {
    vdz_test::TempDir dir;
    const std::filesystem::path dest = dir.path() / "boot.pst";
    boot_state_set_capture(dest.c_str(), kBios, kEntry);
    boot_state_trigger_capture(&cpu);
    ASSERT_TRUE(std::filesystem::exists(dest));
    // With the first capture removed, a second trigger that still saved would make the file appear
    // again.
    std::filesystem::remove(dest);
    boot_state_trigger_capture(&cpu);
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(BootState, RawCapturesCopyOnlyTheDirtyRowsOnceTheMirrorIsValid) {
    gpu_vram_dirty_set_tracking(1);
    // Forgets the mirror, so the next capture has to copy all 512 rows whatever the dirty marks
    // say.
    boot_state_vram_mirror_reset();
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    uint8_t* buf = nullptr;
    // A null buffer with capacity 0 makes the first capture allocate; later ones reuse or grow it,
    // and the caller frees it.
    size_t cap = 0, size = 0;
    ASSERT_EQ(boot_state_capture_raw(&cpu, kBios, kEntry, &buf, &cap, &size), 1);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(cap % 65536, 0u);
    EXPECT_GE(cap, size);
    // A 16 x 3 fill at row 100: three rows drawn.
    gpu_write_gp0(0x02FF00FFu);
    gpu_write_gp0((100u << 16) | 32u);
    gpu_write_gp0((3u << 16) | 16u);
    uint8_t* const first_buffer = buf;
    ASSERT_EQ(boot_state_capture_raw(&cpu, kBios, kEntry, &buf, &cap, &size), 1);
    EXPECT_EQ(buf, first_buffer) << "a capture of the same size reuses the buffer";
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 3u);
    const ct::Container c = ct::parse(Bytes(buf, buf + size));
    std::free(buf);
    const ct::Section* v = nullptr;
    for (const auto& s : c.sections)
        if (s.id == 8) v = &s;
    ASSERT_NE(v, nullptr);
    // The second capture copied 3 rows, so the other 509 come from the mirror; comparing all of
    // VRAM shows both parts are right.
    EXPECT_TRUE(v->stored == Bytes((const uint8_t*)vram, (const uint8_t*)vram + sizeof vram));
}

struct WireCase {
    const char* name;
    size_t size;
    size_t offset; // where value goes (ignored when size is not 592)
    uint32_t value;
    // 1 writes a single byte, 4 a little-endian word, and 0 leaves the bytes alone for the cases
    // that only change the size.
    int width;
};

TEST_F(BootState, CpuWireFormRefusesEveryBrokenBoundAndLeavesTheContext) {
    uint8_t good[592];
    psx_cpu_section_write(&cpu, good);
    const WireCase cases[] = {
        {"591 bytes", 591, 0, 0, 0},          {"593 bytes", 593, 0, 0, 0},
        {"read_absorb_which 33", 592, 573, 33, 1}, {"read_fudge 33", 592, 574, 33, 1},
        {"ld_which 33", 592, 575, 33, 1},      {"load-delay register 32", 592, 580, 32, 4},
        {"stage 2", 592, 588, 2, 4},
    };
    for (const WireCase& w : cases) {
        std::vector<uint8_t> b(good, good + 592);
        // Makes the size cases: 591 drops the last byte and 593 adds a zero. For 592 it does
        // nothing.
        b.resize(w.size);
        if (w.width == 1) b[w.offset] = (uint8_t)w.value;
        if (w.width == 4) ct::put32(b.data() + w.offset, w.value);
        const MachineImage before = image_of(cpu);
        EXPECT_EQ(cpu_state_wire_read(&cpu, b.data(), b.size()), 0) << w.name;
        EXPECT_TRUE(image_of(cpu) == before) << w.name;
    }
    std::vector<uint8_t> b(good, good + 592);
    // Both values pass their own range checks, and only the combination is refused.
    ct::put32(b.data() + 580, 0);
    ct::put32(b.data() + 588, 1);
    EXPECT_EQ(cpu_state_wire_read(&cpu, b.data(), b.size()), 0) << "stage 1 with register 0";
    // The limits themselves are accepted.
    b.assign(good, good + 592);
    // 32 is the highest value accepted in these three bytes, one below the 33 refused above;
    // likewise register 31 against 32 and stage 1 against 2.
    b[573] = b[574] = b[575] = 32;
    ct::put32(b.data() + 580, 31);
    ct::put32(b.data() + 588, 1);
    // Read into a copy, so that cpu stays as the reference for the callback check.
    CPUState copy = cpu;
    EXPECT_EQ(cpu_state_wire_read(&copy, b.data(), b.size()), 1);
    EXPECT_EQ(copy.load_delay_reg, 31u);
    EXPECT_EQ(copy.read_word, cpu.read_word) << "the bus callbacks stay";
}

} // namespace
