/*
 * Checks the PS-X EXE files made by psxexe.py, both those already built for the guest programs and
 * those the tests pack themselves. The parameterized suite reads a built EXE with the ELF beside
 * it and compares header fields, image bytes and padding against values taken from the ELF. The
 * PsxExeTool fixture instead loads one good ELF and its EXE, then runs the script as a child
 * process on damaged copies, on the intact copy or on a small ELF assembled by hand. Failure cases
 * look at exit status, stderr and the output path; success cases compare whole files or images
 * byte for byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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

const char kPsxExe[] = VDZ_SOURCE_DIR "/tools/psxexe.py";
const char kRegionText[] = "Sony Computer Entertainment Inc. for North America area";

// The ELF is expected beside the EXE under the same stem, so a build that separates the two breaks
// the tests that read it.
fs::path elf_path_of(const GuestProgramInfo& p) { return fs::path(p.exe_path).replace_extension(".elf"); }

// GoogleTest puts this string into the test name, so program names must be unique and hold only
// letters, digits and underscores.
std::string program_name(const ::testing::TestParamInfo<GuestProgramInfo>& info) { return info.param.name; }

class GuestExe : public ::testing::TestWithParam<GuestProgramInfo> {};

TEST_P(GuestExe, HeaderDescribesTheImageAndBss) {
    const GuestProgramInfo& p = GetParam();
    ASSERT_TRUE(fs::exists(p.exe_path)) << p.exe_path;
    const std::vector<uint8_t> exe = vdz_test::read_bytes(p.exe_path);
    const std::vector<uint8_t> elf = vdz_test::read_bytes(elf_path_of(p));
    // The smallest accepted file is the 2048-byte header plus one 2048-byte block of image.
    // Stopping here also keeps the fixed header offsets read below within the buffer.
    ASSERT_GE(exe.size(), 2048u + 2048u);

    EXPECT_EQ(std::memcmp(exe.data(), "PS-X EXE", 8), 0);
    const uint32_t entry = psx::le::get32(&exe[0x10]), load = psx::le::get32(&exe[0x18]),
                   size = psx::le::get32(&exe[0x1C]);
    EXPECT_EQ(load, GUEST_LOAD_ADDR);
    EXPECT_EQ(size, exe.size() - 2048);
    EXPECT_EQ(size % 2048, 0u);
    EXPECT_EQ(entry, elf_entry(elf));
    EXPECT_GE(entry, load);
    EXPECT_LT(entry, load + size);
    EXPECT_EQ(psx::le::get32(&exe[0x38]), GUEST_STACK_TOP);
    EXPECT_EQ(psx::le::get32(&exe[0x3C]), 0u);
    // Exec's registers: $gp is the linker's small-data pointer, $sp the same stack top.
    EXPECT_EQ(psx::le::get32(&exe[0x14]), nm_symbol(VDZ_MIPS_NM, elf_path_of(p).string(), "_gp"));
    // The stack pointer is stored as a base and an offset, and only their sum is compared here.
    // The zero check at the end does not clear 0x34, so the offset must be 0 and the base must
    // carry the whole address.
    EXPECT_EQ(psx::le::get32(&exe[0x30]) + psx::le::get32(&exe[0x34]), GUEST_STACK_TOP);
    EXPECT_EQ(std::memcmp(&exe[0x4C], kRegionText, sizeof kRegionText - 1), 0);

    // BSS in the header is exactly the ELF's memory-only tail.
    uint32_t file_end = 0, mem_end = 0;
    // Taking maxima makes the result independent of segment order. A last segment at 0x80010100
    // with 4 file bytes and 0x40 memory bytes gives ends of 0x80010104 and 0x80010140, hence 0x3C
    // bytes of BSS.
    for (const ElfSegment& s : elf_load_segments(elf)) {
        file_end = std::max(file_end, s.vaddr + s.filesz);
        mem_end = std::max(mem_end, s.vaddr + s.memsz);
    }
    if (mem_end > file_end) {
        EXPECT_EQ(psx::le::get32(&exe[0x28]), file_end);
        EXPECT_EQ(psx::le::get32(&exe[0x2C]), mem_end - file_end);
    } else {
        EXPECT_EQ(psx::le::get32(&exe[0x2C]), 0u);
    }
    // mem_end is one past the last byte used, so a program that stops exactly at the mailbox still
    // passes.
    EXPECT_LE(mem_end, GUEST_RESULT_ADDR) << "program would overlap the mailbox";

    // Nothing but the fields above is set in the header.
    std::vector<uint8_t> rest(exe.begin(), exe.begin() + 2048);
    // These words were compared above, so they are blanked before the scan. With no BSS the
    // address at 0x28 goes unchecked, since the else branch looks at the size alone.
    for (size_t off : {0x10, 0x14, 0x18, 0x1C, 0x28, 0x2C, 0x30, 0x38}) psx::le::put32(&rest[off], 0);
    std::fill_n(rest.begin(), 8, 0);
    std::fill_n(rest.begin() + 0x4C, sizeof kRegionText - 1, 0);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; }));
}

// objcopy flattens the same ELF independently of the script, which gives a second opinion on
// segment placement and on gaps between segments.
TEST_P(GuestExe, ImageIsTheElfLoadableBytesPaddedWithZeros) {
    const GuestProgramInfo& p = GetParam();
    vdz_test::TempDir dir;
    const fs::path bin = dir.path() / "image.bin";
    vdz_test::ChildResult r =
        vdz_test::run_child({VDZ_MIPS_OBJCOPY, "-O", "binary", elf_path_of(p).string(), bin.string()});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<uint8_t> flat = vdz_test::read_bytes(bin);
    const std::vector<uint8_t> exe = vdz_test::read_bytes(p.exe_path);
    // An empty image would make the comparison below succeed without comparing anything, and the
    // size check after this one keeps std::equal from running past the end of exe.
    ASSERT_FALSE(flat.empty());
    ASSERT_LE(flat.size(), exe.size() - 2048);
    EXPECT_TRUE(std::equal(flat.begin(), flat.end(), exe.begin() + 2048));
    EXPECT_TRUE(
        std::all_of(exe.begin() + 2048 + std::ptrdiff_t(flat.size()), exe.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Built, GuestExe, ::testing::ValuesIn(kGuestPrograms, kGuestPrograms + kGuestProgramCount),
                         program_name);

// psxexe.py run on damaged copies of a real guest ELF.
class PsxExeTool : public ::testing::Test {
  protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can rely on elf_
    // and exe_ being loaded.
    void SetUp() override {
        const GuestProgramInfo* p = vdz_find_guest_program("arith_O2");
        ASSERT_NE(p, nullptr);
        elf_ = vdz_test::read_bytes(elf_path_of(*p));
        exe_ = vdz_test::read_bytes(p->exe_path);
    }

    // Returns the child's result without asserting on it, because some callers expect a failure.
    vdz_test::ChildResult pack(const fs::path& in, const fs::path& out) {
        return vdz_test::run_child({VDZ_PYTHON, kPsxExe, in.string(), out.string()});
    }

    vdz_test::TempDir dir_;
    std::vector<uint8_t> elf_, exe_;
};

// One row of the rejection table. The name also becomes the stem of the input and output files,
// and damage edits a private copy of the good ELF in place.
struct BadInput {
    const char* name;
    const char* message; // part of the expected stderr text
    void (*damage)(std::vector<uint8_t>& elf);
};

const uint32_t kPhdr = 52; // the linker puts the program headers right after the ELF header

// The cuts land in different structures: 40 bytes is short of the 52-byte ELF header, while 60
// ends inside the first program header, which spans 52 to 84. In that header, offset 8 is the
// virtual address and offset 20 the memory size. A memory size of 0x200000 starting from
// 0x80010000 would end at 0x80210000, beyond 2 MB of RAM.
const BadInput kBadInputs[] = {
    {"text_file", "not an ELF file",
     [](std::vector<uint8_t>& e) {
         const char text[] = "just some text, not an executable\n";
         e.assign(text, text + sizeof text - 1);
     }},
    {"empty_file", "not an ELF file", [](std::vector<uint8_t>& e) { e.clear(); }},
    {"cut_in_elf_header", "truncated ELF header", [](std::vector<uint8_t>& e) { e.resize(40); }},
    {"cut_in_program_headers", "truncated ELF", [](std::vector<uint8_t>& e) { e.resize(60); }},
    {"cut_in_segment_data", "past end of file", [](std::vector<uint8_t>& e) { e.resize(0x400); }},
    {"elf64", "not a 32-bit ELF", [](std::vector<uint8_t>& e) { e[4] = 2; }},
    {"big_endian", "not a little-endian ELF", [](std::vector<uint8_t>& e) { e[5] = 2; }},
    {"x86_machine", "not a MIPS ELF",
     [](std::vector<uint8_t>& e) {
         e[18] = 3;
         e[19] = 0;
     }},
    {"relocatable_object", "not a linked executable", [](std::vector<uint8_t>& e) { e[16] = 1; }},
    {"no_load_segment", "no loadable segments",
     [](std::vector<uint8_t>& e) { psx::le::put32(&e[kPhdr], 0 /* PT_NULL */); }},
    {"kuseg_address", "outside main RAM", [](std::vector<uint8_t>& e) { psx::le::put32(&e[kPhdr + 8], 0x00010000); }},
    {"past_ram_end", "outside main RAM", [](std::vector<uint8_t>& e) { psx::le::put32(&e[kPhdr + 20], 0x00200000); }},
    {"cut_in_section_headers", "section headers past end of file",
     [](std::vector<uint8_t>& e) { psx::le::put32(&e[32], static_cast<uint32_t>(e.size()) - 8); }},
    {"entry_outside_image", "entry point", [](std::vector<uint8_t>& e) { psx::le::put32(&e[24], 0x80000100); }},
};

TEST_F(PsxExeTool, RejectsBadInputsWithStatus2AndAMessage) {
    for (const BadInput& bad : kBadInputs) {
        SCOPED_TRACE(bad.name);
        // A fresh copy for the row keeps one kind of damage from hiding the next.
        std::vector<uint8_t> elf = elf_;
        bad.damage(elf);
        const fs::path in = dir_.path() / (std::string(bad.name) + ".elf");
        const fs::path out = dir_.path() / (std::string(bad.name) + ".exe");
        vdz_test::write_bytes(in, elf);
        vdz_test::ChildResult r = pack(in, out);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(in.filename().string()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(PsxExeTool, MissingInputAndWrongArgumentsFail) {
    vdz_test::ChildResult missing = pack(dir_.path() / "absent.elf", dir_.path() / "x.exe");
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_NE(missing.err.find("absent.elf"), std::string::npos) << missing.err;

    vdz_test::ChildResult usage = vdz_test::run_child({VDZ_PYTHON, kPsxExe});
    EXPECT_EQ(usage.exit_status, 2);
    EXPECT_NE(usage.err.find("usage"), std::string::npos) << usage.err;
}

// Byte 5 of the ELF is its data encoding, so 2 marks it big-endian and the script refuses it. The
// earlier EXE must survive that refusal byte for byte.
TEST_F(PsxExeTool, FailureLeavesAnExistingOutputUntouched) {
    const fs::path in = dir_.path() / "bad.elf";
    const fs::path out = dir_.path() / "kept.exe";
    std::vector<uint8_t> bad = elf_;
    bad[5] = 2;
    vdz_test::write_bytes(in, bad);
    vdz_test::write_bytes(out, exe_);
    EXPECT_EQ(pack(in, out).exit_status, 2);
    EXPECT_EQ(vdz_test::read_bytes(out), exe_);
}

TEST_F(PsxExeTool, RepackingReplacesTheOutputWithIdenticalBytes) {
    const fs::path in = dir_.path() / "good.elf";
    const fs::path out = dir_.path() / "good.exe";
    vdz_test::write_bytes(in, elf_);
    vdz_test::write_bytes(out, std::vector<uint8_t>(100, 0xEE)); // stale content to replace
    vdz_test::ChildResult r = pack(in, out);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Equality with the built EXE also requires that the output not depend on the file paths,
    // which differ here from those of the build.
    EXPECT_EQ(vdz_test::read_bytes(out), exe_);
    // Only the input and output remain: the temp file was renamed, not left.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// A hand-made ELF: a code segment, then a data segment 0x100 bytes further
// on whose memory-only tail is the BSS.
std::vector<uint8_t> two_segment_elf() {
    // Fields not written below stay zero, including the section header offset and count. The two
    // program headers end at 52 + 2 * 32 = 116, well before the first segment's data at 0x100.
    std::vector<uint8_t> e(0x200, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), e.begin());
    e[16] = 2; // ET_EXEC
    e[18] = 8; // EM_MIPS
    psx::le::put32(&e[20], 1);
    psx::le::put32(&e[24], 0x80010004); // entry
    psx::le::put32(&e[28], 52);         // phoff
    e[40] = 52;                         // ehsize
    e[42] = 32;                         // phentsize
    e[44] = 2;                          // phnum
    // Columns are file offset, address, file size and memory size. Only the second segment is
    // larger in memory than in the file.
    const uint32_t segs[2][4] = {{0x100, 0x80010000, 8, 8}, {0x180, 0x80010100, 4, 0x40}};
    for (int i = 0; i < 2; ++i) {
        const size_t ph = 52 + 32 * size_t(i);
        psx::le::put32(&e[ph], 1); // PT_LOAD
        psx::le::put32(&e[ph + 4], segs[i][0]);
        psx::le::put32(&e[ph + 8], segs[i][1]);
        psx::le::put32(&e[ph + 12], segs[i][1]);
        psx::le::put32(&e[ph + 16], segs[i][2]);
        psx::le::put32(&e[ph + 20], segs[i][3]);
    }
    psx::le::put32(&e[0x100], 0x11111111);
    psx::le::put32(&e[0x104], 0x22222222);
    psx::le::put32(&e[0x180], 0x33333333);
    return e;
}

// The file bytes span 0x80010000 to 0x80010104, so the 0x104-byte image is padded to one 2048-byte
// block. BSS starts right at 0x80010104, inside that padding, and runs for 0x40 - 4 = 0x3C bytes.
TEST_F(PsxExeTool, SegmentsAreJoinedWithZeroGapsAndTheTailBecomesBss) {
    const fs::path in = dir_.path() / "two.elf";
    const fs::path out = dir_.path() / "two.exe";
    vdz_test::write_bytes(in, two_segment_elf());
    vdz_test::ChildResult r = pack(in, out);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<uint8_t> exe = vdz_test::read_bytes(out);
    ASSERT_EQ(exe.size(), 2048u + 2048u);
    EXPECT_EQ(psx::le::get32(&exe[0x10]), 0x80010004u);
    EXPECT_EQ(psx::le::get32(&exe[0x18]), 0x80010000u);
    EXPECT_EQ(psx::le::get32(&exe[0x1C]), 2048u);
    EXPECT_EQ(psx::le::get32(&exe[0x28]), 0x80010104u);
    EXPECT_EQ(psx::le::get32(&exe[0x2C]), 0x3Cu);
    std::vector<uint8_t> image(exe.begin() + 2048, exe.end());
    // Starting from zeros makes the final comparison cover the gap from 8 to 0xFF and the padding
    // from 0x104 on.
    std::vector<uint8_t> want(2048, 0);
    psx::le::put32(&want[0], 0x11111111);
    psx::le::put32(&want[4], 0x22222222);
    psx::le::put32(&want[0x100], 0x33333333);
    EXPECT_EQ(image, want);
}

} // namespace
