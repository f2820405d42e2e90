/*
 * Checks the reading of PS-X EXE images: which headers are refused and with what exact message,
 * and how an accepted image is trimmed. The header cases go through both the file and the buffer
 * entry points, which have to agree. Further tests cover sizes around the minimum, trailing bytes,
 * the guard count held in the header and the bound that may cut an image for analysis. The last
 * one reads back real guest programs when their folder has some. An error text alone does not mean
 * failure, since a successful parse can leave a warning there.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ps1_exe.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::ExeSpec;
using config_test::make_exe;
using config_test::TempDir;
using VAVAdadiz::PS1Executable;
using VAVAdadiz::PS1ExeParser;

// The bytes are made in the case's own test: two images fill the 8 MiB of RAM, and every
// process of the suite registers every case.
using ExeBytes = std::function<std::vector<std::uint8_t>()>;

// Messages are compared in full, so their wording, number formats and ranges are part of what is
// tested.
struct ExeCase {
    const char* name;
    ExeBytes bytes;
    std::string error; // empty: must parse without any message
};

// The spec is captured by value because the image is built only when the test calls the function,
// long after this parameter is gone.
ExeBytes exe_of(ExeSpec s) {
    return [s] { return make_exe(s); };
}

// Changes the finished image, for files in which the header and the bytes disagree. A size of
// 0x800001 can be written over a 4-byte program this way without building 8 MiB of data.
ExeBytes with(ExeSpec s, std::function<void(std::vector<std::uint8_t>&)> edit) {
    return [s, edit] {
        auto b = make_exe(s);
        edit(b);
        return b;
    };
}

ExeSpec spec(std::uint32_t load, std::uint32_t size, std::uint32_t entry) {
    ExeSpec s;
    s.load = load;
    s.size = size;
    s.entry = entry;
    return s;
}

// The limits are tried from both sides. Loading at 0x80010000 with 0x7F0000 bytes ends at
// 0x80800000, exactly the end of RAM, and four bytes more is refused. For
// declared_longer_than_file the header asks for 2048 + 4096 = 6144 bytes, but the file is cut to
// 2048 + 16 = 2064. In size_over_window the file is short too, yet the size message is expected,
// so the size is judged before the length of the file.
std::vector<ExeCase> cases() {
    // The image covers 0x80010000 to 0x80011000 and the BSS starts halfway, at 0x80010800. Such an
    // overlap is accepted as long as the shared bytes are zero. The case with data sets the
    // image's last byte, 0x80010FFF, which lies in the shared part.
    ExeSpec bss_inside = spec(0x80010000, 0x1000, 0x80010000);
    bss_inside.bss = 0x80010800;
    bss_inside.bss_size = 0x2000;
    // Starting below the image is refused on position alone, even though 0x8000F000 to 0x8000F010
    // touches none of its bytes.
    ExeSpec bss_below = bss_inside;
    bss_below.bss = 0x8000F000;
    bss_below.bss_size = 0x10;
    ExeSpec bad_magic;
    bad_magic.magic = "PS-X EXF";
    ExeSpec zero_magic;
    // The explicit length is needed because the text starts with a NUL byte, at which a plain C
    // string would end. The expected message shows an empty name for the same reason.
    zero_magic.magic = std::string("\0S-X EXE", 8);
    return {
        {"min_size_parses", exe_of(spec(0x80010000, 4, 0x80010000)), ""},
        {"fills_ram_exactly", exe_of(spec(0x80010000, 0x7F0000, 0x80010000)), ""},
        {"bad_magic", exe_of(bad_magic), "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
        {"zero_magic", exe_of(zero_magic), "Invalid magic identifier. Expected 'PS-X EXE', got ''"},
        {"load_past_ram_word", exe_of(spec(0x80010000, 0x7F0004, 0x80010000)),
         "Load region overflows RAM: 0x80010000-0x80800004 (beyond 0x80800000)"},
        {"load_in_io_space", exe_of(spec(0x1F000000, 4, 0x1F000000)),
         "Invalid load address 0x1F000000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"load_in_kseg2", exe_of(spec(0xC0000000, 4, 0xC0000000)),
         "Invalid load address 0xC0000000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
         "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
        {"size_zero", with(spec(0x80010000, 4, 0x80010000), [](auto& b) { config_test::put32(b, 0x1C, 0); }),
         "Invalid file size: 0 bytes"},
        {"size_over_window", with(spec(0, 4, 0), [](auto& b) { config_test::put32(b, 0x1C, 0x800001); }),
         "Suspicious file size: 8388609 bytes (> 8 MiB main-RAM window)"},
        {"entry_outside_ram", exe_of(spec(0x80010000, 4, 0x80900000)),
         "Invalid entry point 0x80900000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
        {"segments_differ", exe_of(spec(0x00010000, 4, 0x80010000)),
         "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different segments; an image "
         "has one link segment"},
        {"declared_longer_than_file",
         with(spec(0x80010000, 0x1000, 0x80010000), [](auto& b) { b.resize(0x800 + 0x10); }),
         "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 2064"},
        {"bss_inside_over_zero", exe_of(bss_inside), ""},
        {"bss_inside_over_data", with(bss_inside, [](auto& b) { b[0x800 + 0xFFF] = 1; }),
         "BSS section [0x80010800, 0x80012800) overlaps non-zero code/data [0x80010000, 0x80011000)"},
        {"bss_below_code", exe_of(bss_below),
         "BSS section [0x8000F000, 0x8000F010) begins before code [0x80010000, 0x80011000)"},
    };
}

void PrintTo(const ExeCase& c, std::ostream* os) { *os << c.name; }

class ExeHeaderCase : public ::testing::TestWithParam<ExeCase> {};

// Both entry points get the same bytes and must give the same message. The accepted cases listed
// here have their entry inside the image, so no warning is due and an empty text goes with
// success.
TEST_P(ExeHeaderCase, FromFileAndBuffer) {
    const ExeCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.bytes();
    TempDir dir;
    config_test::write_bytes(dir / "x.exe", bytes);
    std::string file_error, buffer_error;
    const auto from_file = PS1ExeParser::parse_file(dir / "x.exe", file_error);
    const auto from_buffer = PS1ExeParser::parse_buffer(bytes, buffer_error);
    EXPECT_EQ(file_error, c.error);
    EXPECT_EQ(buffer_error, c.error);
    EXPECT_EQ(from_file.has_value(), c.error.empty());
    EXPECT_EQ(from_buffer.has_value(), c.error.empty());
    // Results are read only where both parses succeeded; the checks above have already reported a
    // mismatch.
    if (from_file && from_buffer) {
        EXPECT_EQ(from_file->payload, from_buffer->payload);
        EXPECT_EQ(from_file->payload.size(), from_file->header.program_size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExeHeaderCase, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PS1Exe, TooSmallAndMissing) {
    TempDir dir;
    // One byte short of the minimum, which is the 2048-byte header plus one 4-byte word. The file
    // and buffer messages differ only in their first word.
    config_test::write_bytes(dir / "small.exe", std::vector<std::uint8_t>(2051, 0));
    std::string error;
    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "small.exe", error));
    EXPECT_EQ(error, "File too small: 2051 bytes (minimum 2052 bytes)");
    EXPECT_FALSE(PS1ExeParser::parse_buffer(std::vector<std::uint8_t>(2051, 0), error));
    EXPECT_EQ(error, "Buffer too small: 2051 bytes (minimum 2052 bytes)");
    EXPECT_FALSE(PS1ExeParser::parse_file(dir / "none.exe", error));
    EXPECT_EQ(error, "Failed to open file: " + (dir / "none.exe").string());
}

TEST(PS1Exe, EntryOutsideImageIsOnlyAWarningAndTrailingBytesAreCut) {
    // The image is 2048 + 2048 = 4096 bytes, and 1000 more make 5096. The entry, 0x80020000, lies
    // in RAM but past the image's end at 0x80010800, which earns a warning and not a refusal.
    auto bytes = make_exe(spec(0x80010000, 0x800, 0x80020000));
    bytes.resize(bytes.size() + 1000, 0xEE);
    std::string error = "untouched";
    // The notice about trailing bytes goes to stderr and not into error, so the capture has to
    // begin before the parse and end right after it.
    testing::internal::CaptureStderr();
    const auto exe = PS1ExeParser::parse_buffer(bytes, error);
    const std::string notice = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->payload.size(), 0x800u);
    EXPECT_EQ(error,
              "Warning: Entry point 0x80020000 is outside loaded range [0x80010000, 0x80010800). This may indicate "
              "overlay-based loading.");
    EXPECT_EQ(notice,
              "vavadadiz: PS-X EXE is 5096 bytes on disc; header declares 4096 (2048 + 2048). Using the "
              "header-declared program length and ignoring 1000 trailing bytes.\n");
}

TEST(PS1Exe, AnalysisGuardCount) {
    struct Row {
        std::uint32_t count, size, expected;
        bool marker;
    };
    // 4096 guard bytes in a program of 4100 leave one 4-byte word and are accepted; in 4099 they
    // leave only three bytes and the answer is 0. A count of 6, which is no multiple of four, also
    // gives 0, as does a missing marker, whatever the count says.
    for (const Row& r : {Row{4096, 4100, 4096, true}, Row{4096, 4099, 0, true}, Row{6, 4100, 0, true},
                         Row{0, 4100, 0, true}, Row{8, 4100, 0, false}}) {
        VAVAdadiz::PS1ExeHeader h;
        // The eight marker bytes fill 0x7E0 to 0x7E7, so the count follows directly at 0x7E8.
        if (r.marker) std::copy_n("PSXOGRD1", 8, h.bytes.begin() + 0x7E0);
        h.set_word(0x7E8, r.count);
        EXPECT_EQ(VAVAdadiz::decode_analysis_guard_bytes(h, r.size), r.expected) << r.count << " in " << r.size;
    }
}

TEST(PS1Exe, StaticAnalysisBound) {
    std::string error;
    const auto base = PS1ExeParser::parse_buffer(make_exe(spec(0x80010000, 0x1234, 0x80010000)), error);
    ASSERT_TRUE(base);
    struct Row {
        std::uint32_t bound;
        std::string error; // empty: accepted
        std::uint32_t size_after;
    };
    // The image is 0x1234 bytes, which rounds up to 0x2000 in 4 KiB pages. That one larger bound
    // is accepted and cuts nothing, while 0x3000 is a page too far. A smaller bound cuts the image
    // and has to be a whole number of pages: 0x1000 works, 0x1200 does not. The alignment of
    // 0x1002 and the RAM limit for 0x800000 are reported ahead of the page and reservation rules,
    // which those values would break as well.
    const std::vector<Row> rows = {
        {0x2000, "", 0x1234},
        {0x1234, "", 0x1234},
        {0x1000, "", 0x1000},
        {0x3000, "game.text_size 0x3000 exceeds PS-X EXE size 0x1234 and is not its canonical page-rounded reservation",
         0},
        // Past the image and not page-aligned: judged as a reservation, which
        // it is not, before the page rule of truncations is ever reached.
        {0x1800, "game.text_size 0x1800 exceeds PS-X EXE size 0x1234 and is not its canonical page-rounded reservation",
         0},
        {0x1238, "game.text_size 0x1238 exceeds PS-X EXE size 0x1234 and is not its canonical page-rounded reservation",
         0},
        {0x1200, "truncated game.text_size 0x1200 must be 4 KiB page-aligned", 0},
        {0, "game.text_size must be nonzero", 0},
        {0x1002, "game.text_size 0x1002 is not instruction-aligned", 0},
        {0x800000, "game.text_size 0x800000 extends past PS1 RAM", 0},
    };
    for (const Row& r : rows) {
        // A fresh copy for each row, because an accepted bound shortens the image in place and
        // would spoil the next row.
        PS1Executable exe = *base;
        exe.analysis_guard_bytes = 16;
        std::string e;
        EXPECT_EQ(VAVAdadiz::apply_static_analysis_bound(exe, r.bound, e), r.error.empty()) << r.bound;
        EXPECT_EQ(e, r.error);
        if (r.error.empty()) {
            EXPECT_EQ(exe.header.program_size(), r.size_after);
            EXPECT_EQ(exe.payload.size(), r.size_after);
            // The guard count of 16 survives while the image keeps its full size. Cutting the
            // image sets it to 0.
            EXPECT_EQ(exe.analysis_guard_bytes, r.size_after == 0x1234 ? 16u : 0u);
        }
    }
    PS1Executable late = *base;
    // Word 0x10 holds the entry. A bound of 0x1000 keeps 0x80010000 up to but not including
    // 0x80011000, so this entry is the first address left out.
    late.header.set_word(0x10, 0x80011000);
    EXPECT_FALSE(VAVAdadiz::apply_static_analysis_bound(late, 0x1000, error));
    EXPECT_EQ(error, "game.text_size 0x1000 excludes entry_pc 0x80011000");
}

// The guest programs built for the other suites are real linker output; they
// must read back with the layout they were packed with.
TEST(PS1Exe, FixtureExesReadBack) {
    std::vector<fs::path> exes;
    std::error_code ec;
    // With an error_code, a missing folder gives an end iterator instead of an exception, so the
    // list stays empty and the test is skipped.
    for (const auto& e : fs::directory_iterator(VDZ_GUEST_DIR, ec))
        if (e.path().extension() == ".exe") exes.push_back(e.path());
    if (exes.empty()) GTEST_SKIP() << "no guest programs in " << VDZ_GUEST_DIR << " yet";
    for (const auto& path : exes) {
        SCOPED_TRACE(path.string());
        std::string error;
        const auto exe = PS1ExeParser::parse_file(path, error);
        ASSERT_TRUE(exe) << error;
        // Also rules out the warning about an entry outside the image, which a successful parse
        // could leave here.
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_EQ(exe->header.load_address(), 0x80010000u);
        EXPECT_EQ(exe->header.stack_base(), 0x801FFF00u);
        EXPECT_EQ(exe->header.program_size() % 2048, 0u);
        // The file is exactly header plus program, so no trailing bytes were dropped on the way
        // in.
        EXPECT_EQ(fs::file_size(path), 2048u + exe->header.program_size());
        EXPECT_EQ(exe->payload.size(), exe->header.program_size());
        EXPECT_GE(exe->header.entry_pc(), exe->header.load_address());
    }
}

} // namespace
