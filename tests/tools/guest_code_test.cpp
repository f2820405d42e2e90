// The guest programs must stay runnable on an R3000A: MIPS I encodings only,
// and the load-delay and HI/LO spacing that the hardware does not interlock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "guest_programs.h"
#include "machine/memory/le_bytes.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tests/tools/elf_view.h"

namespace {

namespace fs = std::filesystem;
using namespace vdz_tools_test;

// Splits one instruction word into its fields. 0x8FBF0010, lw ra,16(sp), gives op 0x23, rs 29 and
// rt 31. funct has meaning only when op is 0.
struct Insn {
    uint32_t word;
    uint32_t op() const { return word >> 26; }
    uint32_t rs() const { return (word >> 21) & 31; }
    uint32_t rt() const { return (word >> 16) & 31; }
    uint32_t funct() const { return word & 63; }
};

// Accepts by list, so an encoding named nowhere here is rejected, such as the branch-likely
// opcodes 0x14 to 0x17 that came with MIPS II.
bool is_mips1(Insn i) {
    switch (i.op()) {
        case 0x00: {
            // The funct codes valid under opcode 0. The gaps matter: 0x0A, MOVZ, belongs to a
            // later MIPS level and must fail.
            static const std::set<uint32_t> kSpecial = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0C, 0x0D,
                                                        0x10, 0x11, 0x12, 0x13, 0x18, 0x19, 0x1A, 0x1B, 0x20, 0x21,
                                                        0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
            return kSpecial.count(i.funct()) != 0;
        }
        // Under opcode 1, rt selects the branch: BLTZ, BGEZ, BLTZAL or BGEZAL.
        case 0x01: return i.rt() == 0x00 || i.rt() == 0x01 || i.rt() == 0x10 || i.rt() == 0x11;
        case 0x06:
        case 0x07: return i.rt() == 0; // BLEZ/BGTZ
        case 0x10:
        case 0x12: return true; // COP0 and the GTE
        default:
            // J..LUI, then LB LH LWL LW LBU LHU LWR, SB SH SWL SW SWR, LWC2 SWC2
            return (i.op() >= 0x02 && i.op() <= 0x0F) || (i.op() >= 0x20 && i.op() <= 0x26) ||
                   (i.op() >= 0x28 && i.op() <= 0x2B) || i.op() == 0x2E || i.op() == 0x32 || i.op() == 0x3A;
    }
}

// Loads into general registers. LWC2, 0x32, is left out because its target is a GTE register.
bool is_load(Insn i) { return i.op() >= 0x20 && i.op() <= 0x26; }
bool is_partial_word_load(Insn i) { return i.op() == 0x22 || i.op() == 0x26; }
// J, JAL, JR and JALR. Conditional branches do not count: when one is not taken, the word after
// its delay slot does run next.
bool is_jump(Insn i) {
    return i.op() == 0x02 || i.op() == 0x03 || (i.op() == 0 && (i.funct() == 0x08 || i.funct() == 0x09));
}
bool is_hilo_read(Insn i) { return i.op() == 0 && (i.funct() == 0x10 || i.funct() == 0x12); }
// MTHI, MTLO and the four multiply and divide instructions.
bool is_hilo_write(Insn i) {
    return i.op() == 0 && (i.funct() == 0x11 || i.funct() == 0x13 || (i.funct() >= 0x18 && i.funct() <= 0x1B));
}

// General registers an instruction reads.
std::set<uint32_t> sources(Insn i) {
    switch (i.op()) {
        case 0x00:
            if (i.funct() <= 0x03) return {i.rt()}; // shift by immediate
            // SYSCALL, BREAK, MFHI and MFLO read no general register.
            if (i.funct() == 0x0C || i.funct() == 0x0D || i.funct() == 0x10 || i.funct() == 0x12) return {};
            if (i.funct() == 0x08 || i.funct() == 0x09 || i.funct() == 0x11 || i.funct() == 0x13) return {i.rs()};
            return {i.rs(), i.rt()};
        case 0x01:
        case 0x06:
        case 0x07: return {i.rs()};
        case 0x02:
        case 0x03:
        case 0x0F: return {};
        case 0x04:
        case 0x05: return {i.rs(), i.rt()};
        case 0x10:
        // rs values 4 and 6 are the moves to a coprocessor, which read rt. The other forms read no
        // general register.
        case 0x12: return i.rs() == 4 || i.rs() == 6 ? std::set<uint32_t>{i.rt()} : std::set<uint32_t>{};
        default:
            // LWL and LWR keep part of the old rt, so they read it as well as the base. Stores
            // read the base and the value.
            if (is_partial_word_load(i) || (i.op() >= 0x28 && i.op() <= 0x2E)) return {i.rs(), i.rt()};
            return {i.rs()};
    }
}

// Takes the ELF that lies beside the packed executable under the same name. The result is empty
// when there is no .text section, which the hazard test reports as a failure.
std::vector<Insn> text_of(const GuestProgramInfo& p) {
    const std::vector<uint8_t> elf = vdz_test::read_bytes(fs::path(p.exe_path).replace_extension(".elf"));
    for (const ElfSection& s : elf_sections(elf)) {
        if (s.name != ".text") continue;
        std::vector<Insn> out;
        for (uint32_t off = 0; off + 4 <= s.size; off += 4) out.push_back({psx::le::get32(&elf[s.offset + off])});
        return out;
    }
    return {};
}

// Builds the place for a failure message, taking .text to start at GUEST_LOAD_ADDR: index 3 is 12
// bytes past it.
std::string at(const GuestProgramInfo& p, size_t index, Insn i) {
    std::ostringstream s;
    s << p.name << " at 0x" << std::hex << (GUEST_LOAD_ADDR + 4 * index) << ": 0x" << i.word;
    return s.str();
}

class GuestCode : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(GuestCode, IsMipsIWithoutLoadUseOrHiLoHazards) {
    const GuestProgramInfo& p = GetParam();
    const std::vector<Insn> text = text_of(p);
    ASSERT_FALSE(text.empty());
    for (size_t k = 0; k < text.size(); ++k) {
        const Insn i = text[k];
        EXPECT_TRUE(is_mips1(i)) << "not MIPS I: " << at(p, k, i);
        // The last word has no successor to check, and a load into register 0 changes nothing. A
        // load in a jump's delay slot is skipped too.
        if (k + 1 < text.size() && is_load(i) && i.rt() != 0 && !(k > 0 && is_jump(text[k - 1]))) {
            // After a jump's delay slot the next word is not what runs next.
            const Insn next = text[k + 1];
            // An LWL and LWR pair for one register may stand back to back, because the second
            // merges into the result still on its way from the first. Without this exception each
            // unaligned word load would be reported.
            const bool merge_pair = is_partial_word_load(i) && is_partial_word_load(next) && next.rt() == i.rt();
            EXPECT_TRUE(merge_pair || sources(next).count(i.rt()) == 0)
                << "load result used in its delay slot: " << at(p, k, i);
        }
        if (is_hilo_read(i)) {
            // On this processor a write to HI or LO in either of the two instructions after MFHI
            // or MFLO can spoil the value being read, so both distances are checked.
            for (size_t d = 1; d <= 2 && k + d < text.size(); ++d)
                EXPECT_FALSE(is_hilo_write(text[k + d]))
                    << "HI/LO overwritten within two instructions of a read: " << at(p, k, i);
        }
    }
}

TEST_P(GuestCode, HostReferenceIsDeterministic) {
    const GuestProgramInfo& p = GetParam();
    // Neither buffer is initialized, so the comparison below relies on the reference writing all
    // GUEST_OUT_COUNT words.
    uint32_t first[GUEST_OUT_COUNT], second[GUEST_OUT_COUNT];
    const uint32_t a = vdz_guest_reference_result(p, first);
    const uint32_t b = vdz_guest_reference_result(p, second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    // A program whose checks leave no trace would compare nothing.
    bool any_output = a != 0;
    for (uint32_t w : first) any_output |= w != 0;
    EXPECT_TRUE(any_output);
}

// The program's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Built, GuestCode, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GuestPrograms, MemoryProgramsUseUnalignedWordInstructions) {
    for (const char* name : {"memory_O0", "memory_O2"}) {
        SCOPED_TRACE(name);
        const GuestProgramInfo* p = vdz_find_guest_program(name);
        ASSERT_NE(p, nullptr);
        std::set<uint32_t> ops;
        // The set keeps each opcode once, so the counts below show presence and not how often it
        // occurs.
        for (Insn i : text_of(*p)) ops.insert(i.op());
        for (uint32_t op : {0x22u /* LWL */, 0x26u /* LWR */, 0x2Au /* SWL */, 0x2Eu /* SWR */, 0x20u /* LB */,
                            0x21u /* LH */, 0x24u /* LBU */, 0x25u /* LHU */})
            EXPECT_EQ(ops.count(op), 1u) << "opcode 0x" << std::hex << op;
    }
}

TEST(GuestPrograms, TableNamesAreUniqueAndResolvable) {
    std::set<std::string> names;
    for (size_t k = 0; k < kGuestProgramCount; ++k) {
        const GuestProgramInfo& p = kGuestPrograms[k];
        // insert reports false for a name already seen. The lookup is then compared by address, so
        // it must return this very table entry and not an equal one.
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_EQ(vdz_find_guest_program(p.name), &p);
    }
    EXPECT_EQ(vdz_find_guest_program("no_such_program"), nullptr);
    // Five programs at two optimization levels make ten names, from "arith_O0" to "crc_O2".
    for (const char* prog : {"arith", "memory", "recursion", "sort", "crc"})
        for (const char* opt : {"_O0", "_O2"})
            EXPECT_NE(vdz_find_guest_program((std::string(prog) + opt).c_str()), nullptr);
}

// Checks the host references against values known independently; the determinism test alone would
// accept a result that is wrong the same way twice.
TEST(GuestPrograms, HostReferencesMatchKnownAnswers) {
    uint32_t out[GUEST_OUT_COUNT];
    vdz_guest_reference_result(*vdz_find_guest_program("crc_O2"), out);
    EXPECT_EQ(out[0], 0xCBF43926u); // CRC-32 of "123456789"
    vdz_guest_reference_result(*vdz_find_guest_program("recursion_O0"), out);
    EXPECT_EQ(out[0], 2584u); // fib(18)
    // A(2, n) is 2n + 3, so n = 3 gives 9. A(3, n) is 2^(n+3) - 3, which gives 64 - 3 = 61 on the
    // next line.
    EXPECT_EQ(out[1], 9u);    // A(2, 3)
    EXPECT_EQ(out[2], 61u);   // A(3, 3)
    EXPECT_EQ(out[3], 23u);   // Collatz steps from 25
    vdz_guest_reference_result(*vdz_find_guest_program("sort_O2"), out);
    EXPECT_EQ(out[0], 1u); // quicksort output is ordered
    EXPECT_EQ(out[1], 1u); // and equals the insertion sort's
}

} // namespace
