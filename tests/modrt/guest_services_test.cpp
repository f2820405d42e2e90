// What plugins call to act on the console: commands and counters, code words, RAM written
// as the host, uploads into sound RAM and VRAM, guest calls inside and outside the guest
// clock, and texture banks with their packet memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/spu/spu.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "machine/clock/guest_clock.h"
#include "machine/clock/lockstep.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/memory/mod_arenas.h"
#include "modrt/hooks/mod_commands.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/hooks/mod_guest_services.h"
#include "modrt/hooks/mod_texture_banks.h"
#include "modrt/plugins/plugin_activation.h"
#include "modrt/plugins/plugin_registry.h"
#include "modrt/plan/runtime_mods.h"
#include "support/mips_asm.h"
#include "support/test_bios_backend.h"

namespace {
using namespace VAVAdadizV4;
using namespace mips;

// Every guest service test starts from a reset machine and its own zeroed CPUState. Register 29 is
// the MIPS stack pointer, placed at 0x801FFF00, 256 bytes below the 2 MiB mark, so guest code has
// a stack.
struct Services : ::testing::Test {
    CPUState cpu{};
    void SetUp() override {
        vdz_test::reset_machine(&cpu);
        cpu.gpr[29] = 0x801FFF00u;
    }
    // Stores the instruction words through the bus first, then marks the same span as executable.
    // The mark takes a length in bytes: five words at 0x80040000 cover 20 bytes.
    void put_code(uint32_t at, const std::vector<uint32_t>& code) {
        for (size_t i = 0; i < code.size(); ++i) psx_write_word(at + 4 * uint32_t(i), code[i]);
        dirty_ram_mark_executable_range(at, uint32_t(code.size() * 4));
    }
};

// ---- commands and counters -------------------------------------------------------------

int fill_reply(const char* args, char* reply, int size) {
    // Fills the whole buffer and leaves no terminator, so any terminator found afterwards was
    // written by the command runner. The return value depends only on the argument text, which
    // must not be null here.
    std::memset(reply, 'x', size_t(size));
    return int(std::strlen(args));
}
// Ignores its argument text, which is what lets the test below run it with a null one.
int answer_two(const char*, char* reply, int) {
    std::strcpy(reply, "two");
    return 2;
}

// The command table outlives a single test, so it is cleared at both ends. Names of 1 to 63
// characters and a handler are required; refused registrations take up no slot.
TEST(ModCommands, TableLimitsNamesAndReplies) {
    mod_commands_clear_for_tests();
    const std::string name63(63, 'a'), name64(64, 'a');
    EXPECT_EQ(psx_mod_register_command(name64.c_str(), fill_reply), 0);
    EXPECT_EQ(psx_mod_register_command("", fill_reply), 0);
    EXPECT_EQ(psx_mod_register_command("x", nullptr), 0);
    ASSERT_EQ(psx_mod_register_command(name63.c_str(), fill_reply), 1);
    // The 63-letter name holds the first slot, so c1 to c15 take the other fifteen and the table
    // of 16 is full. The replacement of c3 below then succeeds although no slot is free.
    for (int i = 1; i < 16; ++i) ASSERT_EQ(psx_mod_register_command(("c" + std::to_string(i)).c_str(), fill_reply), 1);
    EXPECT_EQ(psx_mod_register_command("c16", fill_reply), 0) << "the 17th";
    EXPECT_EQ(psx_mod_register_command("c3", answer_two), 1) << "a known name is replaced";

    char reply[8];
    // The handler writes eight x characters into eight bytes, and the runner turns the eighth into
    // the terminator, leaving seven. The result 3 is the handler's own return, the length of
    // "abc".
    EXPECT_EQ(psx_mod_run_command(name63.c_str(), "abc", reply, sizeof reply), 3);
    EXPECT_EQ(std::string(reply), "xxxxxxx") << "the last byte is forced to a terminator";
    EXPECT_EQ(psx_mod_run_command("c3", nullptr, reply, sizeof reply), 2);
    EXPECT_STREQ(reply, "two");
    // The buffer still holds "two" from the call before, so the empty string shows that an unknown
    // name clears the reply as well as returning -1.
    EXPECT_EQ(psx_mod_run_command("missing", "", reply, sizeof reply), -1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(psx_mod_run_command("c3", "", reply, 0), -1);
    EXPECT_EQ(psx_mod_run_command("c3", "", nullptr, 8), -1);
    mod_commands_clear_for_tests();
}

// The table is not cleared here and may already hold counters from elsewhere. The test therefore
// finds its names by text, and later fills only the slots that are still free.
TEST(ModCounters, NamesAreCopiedAndThe129thNameOverflows) {
    const char* names[128];
    uint64_t values[128], last[128], overflow = 0;
    {
        char buffer[32];
        std::strcpy(buffer, "test.stack_name");
        psx_mod_counter_add(buffer, 3);
        std::strcpy(buffer, "test.other_name"); // same pointer, another name
        psx_mod_counter_add(buffer, 5);
        // Wiping the buffer before the snapshot means the names can be found only if the table
        // stored their characters. A table keyed by the pointer would also have merged the two
        // counters into one.
        std::memset(buffer, 0, sizeof buffer);
    }
    int n = psx_mod_counters_snapshot(names, values, last, 128, &overflow);
    std::vector<std::string> seen(names, names + n);
    // Returns the index of a name, or n when it is absent, because seen has exactly n entries. The
    // ASSERT_LT checks must come before the result is used to index values and last.
    const auto find = [&](const char* name) { return std::find(seen.begin(), seen.end(), name) - seen.begin(); };
    ASSERT_LT(find("test.stack_name"), n);
    ASSERT_LT(find("test.other_name"), n);
    EXPECT_EQ(values[find("test.stack_name")], 3u);
    EXPECT_EQ(values[find("test.other_name")], 5u);

    // The stamp counts vblanks: one vblank between two additions to the same counter moves it by
    // exactly one.
    const uint64_t stamp = last[find("test.stack_name")];
    psx_mod_counters_vblank();
    psx_mod_counter_add("test.stack_name", 1);
    n = psx_mod_counters_snapshot(names, values, last, 128, &overflow);
    EXPECT_EQ(last[find("test.stack_name")], stamp + 1);

    std::vector<std::string> fill;
    // Tops the table up to 128 names. If n is 2, the loop makes 126 new names, numbered 2 to 127.
    for (int i = n; i < 128; ++i) fill.push_back("test.fill." + std::to_string(i));
    for (const auto& f : fill) psx_mod_counter_add(f.c_str(), 1);
    const uint64_t before = overflow;
    psx_mod_counter_add("test.one_too_many", 7);
    // Null arrays with room for 0 still return the full count and the overflow. The overflow grows
    // by the amount that was added, 7, and not by one per refused name.
    EXPECT_EQ(psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 0, &overflow), 128);
    EXPECT_EQ(overflow, before + 7);
}

// ---- guest memory ----------------------------------------------------------------------

TEST_F(Services, CodeWordMarksItsPageAsChangedCode) {
    EXPECT_EQ(dirty_ram_is_dirty(0x80050000u), 0) << "the page is not marked before";
    // The store lands 0x10 bytes into the page while the flag is read at the page's first address,
    // so the mark covers the page and not just the word.
    psx_mod_write_code_word(0x80050010u, addiu(2, 0, 1));
    EXPECT_EQ(psx_read_word(0x80050010u), addiu(2, 0, 1));
    EXPECT_EQ(dirty_ram_is_dirty(0x80050000u), 1);
}

// Every store the host makes, as the bus reports it to a lockstep recording.
std::vector<int> recorded_store_sizes() {
    std::vector<int> sizes;
    // Keeps the order of the recording, so a comparison checks the sequence of stores and not only
    // how many there were of each size.
    for (uint32_t i = 0; i < psx::lockstep::recorded_ops(); ++i)
        if (psx::lockstep::op(i).kind == 1) sizes.push_back(psx::lockstep::op(i).size);
    return sizes;
}

TEST_F(Services, HostRamWritesSplitIntoBytesAndWords) {
    const uint8_t data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The write starts at 0x80000001, so three single bytes lead up to the word boundary at
    // 0x80000004. Length 7 is then 3 + 4, and length 9 is 3 + 4 with two bytes left over, which go
    // out singly again.
    struct Case {
        uint32_t length;
        std::vector<int> sizes;
    } cases[] = {{7, {1, 1, 1, 4}}, {9, {1, 1, 1, 4, 1, 1}}};
    for (const Case& c : cases) {
        // Resetting for each case makes the sizes compared below belong to that case's write
        // alone.
        psx::lockstep::trace_reset();
        psx::lockstep::record_start();
        EXPECT_EQ(psx_mod_host_write_ram(0x80000001u, data, c.length), 1);
        psx::lockstep::record_stop();
        EXPECT_EQ(recorded_store_sizes(), c.sizes) << c.length;
        for (uint32_t i = 0; i < c.length; ++i) EXPECT_EQ(psx_read_byte(0x80000001u + i), data[i]);
    }
    psx::lockstep::trace_reset();
    // The highest byte of RAM: one byte fits, while two would run past the end and are refused as
    // a whole.
    const uint32_t last = 0x80000000u + g_psx_ram_size - 1;
    EXPECT_EQ(psx_mod_host_write_ram(last, data, 1), 1);
    EXPECT_EQ(psx_mod_host_write_ram(last, data, 2), 0);
    EXPECT_EQ(psx_mod_host_write_ram(0xA0000000u, nullptr, 0), 1) << "length 0 inside RAM";
    // A null source is accepted only when there is nothing to copy. The address matters too:
    // 0xC0000000 is in neither the cached nor the uncached window onto RAM.
    EXPECT_EQ(psx_mod_host_write_ram(0xA0000000u, nullptr, 1), 0);
    EXPECT_EQ(psx_mod_host_write_ram(0xC0000000u, data, 1), 0);
}

TEST_F(Services, SpuUploadCopiesIntoSoundRam) {
    psx_write_word(0x80100000u, 0x11223344u);
    psx_write_word(0x80100004u, 0x55667788u);
    // 0x7FFF8 + 8 = 0x80000, so this fills the last eight bytes of the 512 KiB sound RAM. The
    // bytes arrive in little-endian order, as they lie in guest memory.
    ASSERT_EQ(psx_mod_spu_upload(0x7FFF8u, 0x80100000u, 8, 1), 1);
    uint8_t* ram = spu_get_ram();
    const uint8_t expected[8] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(ram + 0x7FFF8, expected, 8), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x80000u, 0x80100000u, 8, 1), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x1004u, 0x80100000u, 8, 1), 0) << "not a multiple of 8";
    // The source must be word-aligned, and below it a length of 6 is refused. In the last case
    // eight bytes are asked for with only four left in RAM.
    EXPECT_EQ(psx_mod_spu_upload(0x1000u, 0x80100002u, 8, 1), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x1000u, 0x80100000u, 6, 1), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x1000u, 0x80000000u + g_psx_ram_size - 4, 8, 1), 0) << "past RAM";
}

// GPUSTAT bits 29-30 hold the DMA direction GP1 04h set last.
uint32_t dma_direction() { return (gpu_read_gpustat() >> 29) & 3u; }

TEST_F(Services, LoadImageSendsTheConsoleLibrarysCommands) {
    psx_write_word(0x80100000u, 0xBEEF1234u);
    // VRAM is indexed as y * 1024 + x, so this is the right-hand neighbour of the target pixel. It
    // would change if the word's high half, 0xBEEF, were drawn too.
    vram[20 * 1024 + 11] = 0x5555u;
    // Sets the direction to 2 beforehand, so the 0 read back later must have been written by the
    // upload call itself.
    gpu_write_gp1(0x04000002u);
    ASSERT_EQ(psx_mod_psyq_load_image(10, 20, 1, 1, 0x80100000u), 1);
    EXPECT_EQ(vram[20 * 1024 + 10], 0x1234u) << "the pixel is the word's low half";
    EXPECT_EQ(vram[20 * 1024 + 11], 0x5555u) << "one pixel only";
    gpu_write_gp0(0x02000000u); // a fill after it is read as a command: the upload ended
    // The position word carries y 20 (0x14) in its high half and x 10 in its low half, and the
    // next word asks for 1 by 1. The command word's colour is zero, so the pixel drawn above turns
    // to 0.
    gpu_write_gp0(0x00140000u | 0x0Au);
    gpu_write_gp0(0x00010001u);
    EXPECT_EQ(vram[20 * 1024 + 10], 0u) << "the fill that follows drew";
    EXPECT_EQ(dma_direction(), 0u) << "GP1 04000000 first, no GP1 04000002 after one pixel";

    for (uint32_t i = 0; i < 16; ++i) psx_write_word(0x80100000u + 4 * i, 0x7FFF7FFFu);
    // Two pixels share a word: 30 pixels need 15 words and leave the direction at 0, while 31
    // round up to 16 words and switch it to 2.
    ASSERT_EQ(psx_mod_psyq_load_image(0, 0, 5, 6, 0x80100000u), 1);
    EXPECT_EQ(dma_direction(), 0u) << "30 pixels";
    ASSERT_EQ(psx_mod_psyq_load_image(0, 0, 31, 1, 0x80100000u), 1);
    EXPECT_EQ(dma_direction(), 2u) << "31 pixels";
    EXPECT_EQ(vram[30], 0x7FFFu);

    // 1000 + 100 runs past column 1023 and is still accepted: the origin and the size are each
    // checked alone, not their sum.
    EXPECT_EQ(psx_mod_psyq_load_image(1000, 0, 100, 1, 0x80100000u), 1) << "only x and the width are bounded";
    EXPECT_EQ(psx_mod_psyq_load_image(1024, 0, 1, 1, 0x80100000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 512, 1, 1, 0x80100000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 0, 1, 0x80100000u), 0);
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1, 1, 0x80100002u), 0);
    // The image would need 1024 * 512 * 2 bytes, which is 1 MiB, with only 16 bytes of RAM left
    // after the source address.
    EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1024, 512, 0x80000000u + g_psx_ram_size - 16), 0) << "past RAM";
}

// ---- guest calls -----------------------------------------------------------------------

constexpr uint32_t kOuter = 0x80040000u; // t0 = 7; (hooked nop); v0 = t0 + a0
constexpr uint32_t kInner = 0x80040100u; // t0 = 99; v0 = 55
constexpr uint32_t kLoop = 0x80040200u;  // counts a0 down to 0
// The hook is a lambda without captures, so it hands the inner call's result to the test through
// this variable.
uint32_t s_inner_result = 0;

TEST_F(Services, NestedGuestCallsKeepBothCallersRegisters) {
    put_code(kOuter, {addiu(8, 0, 7), nop(), addu(2, 8, 4), jr(31), nop()});
    // The inner function overwrites t0 and a0, the two registers the outer one adds after the
    // hook. If they leaked through, the outer call would return 99 + 1 = 100 and not 7 + 5 = 12.
    put_code(kInner, {addiu(8, 0, 99), addiu(2, 0, 55), addiu(4, 0, 1), jr(31), nop()});
    mod_clear_plugins_for_tests();
    RuntimeMods& rt = runtime_mods();
    // Activation reads the plan, so one is built by hand with a single plugin. Its id must equal
    // the id used to register the hook, and the registration must precede the activation.
    rt.initialised = true;
    rt.plan = ModResolution{};
    rt.plan.ok = true;
    ModResolution::Plugin p;
    p.plugin_id = "p.calls";
    rt.plan.plugins.push_back(p);
    // The hook runs on the nop of the outer function and calls the inner one from there.
    mod_register_instruction_plugin("p.calls", kOuter + 4, nop(), [](CPUState* c, uint32_t) {
        s_inner_result = psx_mod_call_guest(c, kInner, 0x80000F10u, 0, 0, 0, 0);
    });
    ASSERT_EQ(mod_runtime_activate_plugins(), 1);
    // Recognisable values in registers that belong to the host's caller. The outer call needs its
    // own arguments, return address and program counter, and must put all of these back
    // afterwards.
    cpu.gpr[16] = 0x5151u;
    cpu.gpr[31] = 0x80001234u;
    cpu.hi = 3;
    cpu.pc = 0x80001230u;
    EXPECT_EQ(psx_mod_call_guest(&cpu, kOuter, vdz_test::kGuestReturnAddress, 5, 0, 0, 0), 12u)
        << "t0 and a0 survived the inner call";
    EXPECT_EQ(s_inner_result, 55u);
    EXPECT_EQ(cpu.gpr[16], 0x5151u);
    EXPECT_EQ(cpu.gpr[31], 0x80001234u);
    EXPECT_EQ(cpu.gpr[4], 0u) << "a0 put back";
    EXPECT_EQ(cpu.hi, 3u);
    EXPECT_EQ(cpu.pc, 0x80001230u);
    // The runtime's plan, the active tables and the registrations outlive this fixture, so they
    // are undone here to keep the hook out of later tests.
    rt.plan = ModResolution{};
    rt.initialised = false;
    clear_active_plugin_tables();
    mod_clear_plugins_for_tests();
}

TEST_F(Services, UnchargedCallsReportWhetherTheyOverran) {
    // The branch offset counts from its delay slot: from byte 8, two words back is byte 0, the
    // decrement. The addiu after jr sits in the delay slot and still runs, so every completed call
    // returns 9.
    put_code(kLoop, {addiu(4, 4, -1), bne(4, 0, -2), nop(), jr(31), addiu(2, 0, 9)});
    // Four iterations take about a dozen instructions and stay uncharged, even with a budget of 0.
    // Twenty thousand take about 60000, far over a budget of 500, so that call finishes but is
    // charged.
    struct Case {
        uint32_t iterations;
        uint64_t budget;
        int charged;
    } cases[] = {{4, 0, 0}, {4, 100000, 0}, {20000, 500, 1}};
    for (const Case& c : cases) {
        int charged = -1;
        uint64_t counted = 0;
        // Read anew for each case, because a charged call moves the clock for good.
        const uint64_t clock = psx_cycle_count;
        EXPECT_EQ(psx_mod_call_guest_uncharged_counted(&cpu, kLoop, vdz_test::kGuestReturnAddress, c.iterations, 0, 0,
                                                       0, c.budget, &charged, &counted),
                  9u);
        EXPECT_EQ(charged, c.charged) << c.iterations;
        if (c.charged) {
            EXPECT_GT(psx_cycle_count, clock) << "the cycles stay on the clock";
        } else {
            EXPECT_GT(counted, 0u) << c.iterations;
            EXPECT_EQ(psx_cycle_count, clock) << "the clock is put back";
        }
    }
    // Inside another uncharged window the call runs but cannot open its own.
    PsxCycleClockSave outer{};
    ASSERT_NE(psx_cycle_uncharged_begin(&outer, 0), 0);
    int charged = -1;
    // Starting from 99, and charged from -1, shows that the call writes both outputs even when it
    // could not open a window.
    uint64_t counted = 99;
    EXPECT_EQ(psx_mod_call_guest_uncharged_counted(&cpu, kLoop, vdz_test::kGuestReturnAddress, 4, 0, 0, 0, 10,
                                                   &charged, &counted),
              9u);
    EXPECT_EQ(charged, 0);
    EXPECT_EQ(counted, 0u);
    psx_cycle_uncharged_end(&outer);
}

// ---- texture banks ---------------------------------------------------------------------

struct Banks : Services {
    void SetUp() override {
        Services::SetUp();
        // Starts each test without banks or packet regions from an earlier one; the base set-up
        // has already reset the machine.
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
        psx_mod_memory_reset_session();
    }
    // Banks outlive the fixture, and the budget test alone leaves 256 MiB of images behind.
    void TearDown() override { mod_texture_banks_reset_session(); }
};

TEST_F(Banks, DefiningKeepsTheFirstImageAndForgettingIsBounded) {
    std::vector<uint16_t> a(16, 0x1234), b(16, 0x4321);
    // Repeating a definition with equal size and pixels succeeds and changes nothing. Other pixels
    // are refused, and so is a 2 by 8 shape, even though it uses the same sixteen values.
    EXPECT_EQ(psx_mod_define_texture_bank(5, 4, 4, a.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(5, 4, 4, a.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(5, 4, 4, b.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(5, 2, 8, a.data()), 0);
    int w = 0, h = 0;
    const uint16_t* px = mod_texture_bank_pixels(5, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(px[15], 0x1234u);
    // Bank ids run from 1 to 65535 and images go up to 1024 by 512. The array holds only 16
    // pixels, so an oversized image has to be refused before any pixel is read.
    EXPECT_EQ(psx_mod_define_texture_bank(0, 4, 4, a.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(65536, 4, 4, a.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(6, 1025, 1, a.data()), 0);
    EXPECT_EQ(psx_mod_define_texture_bank(6, 1, 513, a.data()), 0);

    EXPECT_EQ(psx_mod_define_texture_bank(65535, 4, 4, a.data()), 1);
    // A range that runs past the last id is refused whole: bank 65535 is still there for the next
    // valid call to remove.
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 2), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(0, 1), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(65535, 1), 1);
    EXPECT_EQ(mod_texture_bank_pixels(65535, &w, &h), nullptr);
    EXPECT_EQ(mod_texture_banks_begin_session(0), 1);
    EXPECT_NE(mod_texture_bank_pixels(5, &w, &h), nullptr) << "a session start without reset keeps banks";
}

TEST_F(Banks, TheBudgetIs256MiB) {
    std::vector<uint16_t> big(1024 * 512, 1); // 1 MiB each
    for (uint32_t id = 1; id <= 256; ++id) ASSERT_EQ(psx_mod_define_texture_bank(id, 1024, 512, big.data()), 1) << id;
    // The 256 banks use the budget up exactly, so even one pixel of two bytes is refused until
    // forgetting bank 1 gives back its 1 MiB.
    EXPECT_EQ(psx_mod_define_texture_bank(300, 1, 1, big.data()), 0);
    EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 1), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(300, 1, 1, big.data()), 1);
}

uint32_t s_resolved = 0;
std::vector<uint16_t> s_resolver_pixels(4, 0x0123);
// Runs inside the lookup of a missing bank and answers by defining it, leaving the two size
// pointers alone. While it runs, banks can be defined but not forgotten or reset, and a lookup of
// another missing bank returns null without calling it again.
void resolver(uint32_t bank, int*, int*) {
    ++s_resolved;
    EXPECT_EQ(psx_mod_forget_texture_bank_range(1, 1), 0) << "not while resolving";
    EXPECT_EQ(mod_texture_banks_reset_session(), 0);
    int w, h;
    EXPECT_EQ(mod_texture_bank_pixels(bank + 1, &w, &h), nullptr) << "no second resolver call";
    psx_mod_define_texture_bank(bank, 2, 2, s_resolver_pixels.data());
}

TEST_F(Banks, ResolverDefinesMissingBanksOnce) {
    psx_mod_set_texture_bank_resolver(resolver);
    int w = 0, h = 0;
    ASSERT_NE(mod_texture_bank_pixels(40, &w, &h), nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(s_resolved, 1u);
    // The second lookup finds the bank the resolver defined, so the count stays at 1.
    ASSERT_NE(mod_texture_bank_pixels(40, &w, &h), nullptr);
    EXPECT_EQ(s_resolved, 1u);
}

// A 9-word shaded textured triangle (command 34h) whose words 3 and 6 carry 0x02 and 0x01
// in their top bytes, followed by a precision trailer.
void write_packet(uint32_t at, float weight0 = 0.5f, float x0 = 10.25f) {
    // Each vertex takes three words: colour, position and texture coordinate. The first colour's
    // top byte is the command, which leaves those of words 3 and 6: 0x02 is the low byte and 0x01
    // the high byte of bank 0x0102.
    const uint32_t words[9] = {0x34808080u, 0x00100010u, 0x00000000u, 0x02808080u, 0x00100020u,
                               0x00000010u, 0x01808080u, 0x00200010u, 0x00001000u};
    for (uint32_t i = 0; i < 9; ++i) psx_write_word(at + 4 * i, words[i]);
    // Three weights, then an x and y pair for each vertex. With the word at offset 36 the trailer
    // is 40 bytes, so packet and trailer together take 76.
    const float trailer[9] = {weight0, 1.0f, 0.25f, x0, 20.5f, -3.0f, 2048.0f, -2048.0f, 0.0f};
    psx_write_word(at + 36, 0x48545031u);
    for (uint32_t i = 0; i < 9; ++i) {
        uint32_t w;
        // Copies the float's bits into a word, because the guest bus carries words and a cast
        // would convert the value.
        std::memcpy(&w, &trailer[i], 4);
        psx_write_word(at + 40 + 4 * i, w);
    }
}

// Passes the address along with the words, since the address decides whether the packet may name a
// bank at all.
uint32_t bank_of(uint32_t at) {
    uint32_t words[9];
    for (uint32_t i = 0; i < 9; ++i) words[i] = psx_read_word(at + 4 * i);
    return mod_texture_packet_bank(at, words, 9);
}

TEST_F(Banks, PacketsNameTheirBankOnlyInsidePacketMemory) {
    const uint32_t region = psx_mod_alloc_texture_packet_memory(80, 4);
    ASSERT_NE(region, 0u);
    write_packet(region);
    EXPECT_EQ(bank_of(region), 0x0102u);
    write_packet(0x80100000u);
    EXPECT_EQ(bank_of(0x80100000u), 0u) << "ordinary RAM";
    uint32_t words[9] = {0x24808080u};
    EXPECT_EQ(mod_texture_packet_bank(region, words, 9), 0u) << "not a shaded textured triangle";

    float w[3], c[6];
    // The coordinates come out as x, y pairs, so c[3] is the second vertex's y and c[4] the
    // third's x. They hold 2048 and -2048, which shows that both limits are themselves allowed.
    ASSERT_EQ(mod_texture_packet_precision(region, w, c), 1);
    EXPECT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[2], 0.25f);
    EXPECT_EQ(c[0], 10.25f);
    EXPECT_EQ(c[3], 2048.0f);
    EXPECT_EQ(c[4], -2048.0f);
    // One value out of range at a time: a weight must be above 0 and at most 1, and a coordinate
    // must lie within 2048 of zero.
    struct Bad {
        float weight0, x0;
    } bad[] = {{0.0f, 1.0f}, {1.5f, 1.0f}, {0.5f, 2048.5f}, {0.5f, -2048.5f}};
    for (const Bad& b : bad) {
        write_packet(region, b.weight0, b.x0);
        EXPECT_EQ(mod_texture_packet_precision(region, w, c), 0) << b.weight0 << " " << b.x0;
    }
    // 40 bytes before the end of an 80-byte region: a packet fits, a trailer does not.
    const uint32_t second = psx_mod_alloc_texture_packet_memory(80, 4);
    // The packet ends at 40 + 36 = 76, inside the 80 bytes, but the trailer would end at 116. Its
    // words are written all the same, so the refusal below comes from the region's end and not
    // from missing data.
    write_packet(second + 40);
    EXPECT_EQ(bank_of(second + 40), 0x0102u);
    EXPECT_EQ(mod_texture_packet_precision(second + 40, w, c), 0);
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u);
    // Two regions exist already and the refused 39-byte request used no slot, so fourteen more
    // make 16. The smallest size accepted is 40 bytes.
    for (int i = 2; i < 16; ++i) ASSERT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << "the 17th region";
}

} // namespace
