// Text translation against hand-worked bytes: tables read from TOML files, texts found in
// the argument registers of a call and rewritten below the stack, labels and messages
// written in place, VRAM patches applied through the GPU's own upload, and the report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "enhance/text_xlate.h"
#include "enhance/widescreen.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "machine/seams/enhance.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace xl = psx::text_xlate;

// Without the rounding in kScratch the first copy would sit at 0x801FF604. With it, 0x801FFF04 &
// ~7 is 0x801FFF00, and less 2304 (0x900) that gives 0x801FF600, so comparing a0 with kScratch
// also tests the alignment.
constexpr uint32_t kSp = 0x801FFF04u;                         // 4 above an 8-byte boundary
constexpr uint32_t kScratch = (kSp & ~7u) - 2304u;            // 0x801FF600
constexpr uint32_t kText = 0x80050000u, kText2 = 0x80050400u; // where the game keeps its texts
// Two hiragana, "あい" in Shift-JIS, and a second pair "かき".
const Bytes kAi = {0x82, 0xA0, 0x82, 0xA2};
const Bytes kKaki = {0x82, 0xA9, 0x82, 0xAB};

// Two lowercase digits per byte, in memory order. The same helper writes src_hex for the tables
// and is compared with the "hex" field of the capture report, so the letter case matters there.
std::string hex(const Bytes& b) {
    std::string s;
    // Two digits and the NUL that snprintf writes.
    char d[3];
    for (uint8_t v : b) {
        std::snprintf(d, sizeof d, "%02x", v);
        s += d;
    }
    return s;
}

// Fixture for the translator on a freshly reset machine. A test writes its tables, calls init to
// load them, puts source bytes in RAM and then dispatches a call. Tables written after init take
// effect at the next init or at a "reload" report.
class TextXlate : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        xl::reset_for_tests();
        // The host pointer is fetched after the machine reset, and put and get go straight through
        // it, past the bus.
        ram = memory_get_ram_ptr();
        ASSERT_NE(ram, nullptr);
        // Registers 29 and 31 are sp and ra. The copies are placed relative to sp, so the tests
        // that expect kScratch need this value.
        ctx.gpr[29] = kSp;
        ctx.gpr[31] = 0x80010008u;
        // init passes the parent directory; the tables themselves are looked up in its
        // "translations" folder.
        std::filesystem::create_directories(dir.path() / "translations");
    }
    void TearDown() override {
        // Environment variables belong to the whole process, so one left set would change later
        // tests. Clearing them here also covers a test that stops early at a failed ASSERT, and
        // the capture test, which does not clear its own.
        for (const char* v : {"PSX_LANG", "PSX_XLATE_CAPTURE", "PSX_XLATE_ALLOW_NUL", "PSX_XLATE_LE"}) unsetenv(v);
        xl::reset_for_tests();
    }
    // With the default name a second call replaces the earlier table, which is how the loops swap
    // tables between cases. Another name adds a file beside it.
    void table(const std::string& toml, const char* name = "t.toml") {
        vdz_test::write_file(dir.path() / "translations" / name, toml);
    }
    void init(const char* lang = "en") { text_xlate_init(dir.path().string().c_str(), lang); }
    // The mask folds segment and mirror addresses onto the same host bytes: with 2 MB of RAM,
    // 0x801FFFF0 and 0x807FFFF0 both become 0x1FFFF0. It is applied to the start address alone, so
    // the bytes must end within RAM.
    void put(uint32_t addr, const Bytes& b) { std::memcpy(ram + (addr & g_psx_ram_mask), b.data(), b.size()); }
    Bytes get(uint32_t addr, size_t n) const {
        const uint8_t* p = ram + (addr & g_psx_ram_mask);
        return Bytes(p, p + n);
    }
    std::string report(const char* name) {
        // The buffer starts zeroed, and the string is built up to the first NUL, so the unused
        // rest of the megabyte is dropped.
        std::vector<char> buf(1 << 20);
        text_xlate_debug_json(name, buf.data(), static_cast<int>(buf.size()));
        return buf.data();
    }
    nlohmann::json stats() { return nlohmann::json::parse(report("stats")); }
    // A call with a0 at kText holding src and a NUL after it.
    void call_with(const Bytes& src) {
        Bytes b = src;
        b.push_back(0);
        put(kText, b);
        ctx.gpr[4] = kText;
        // The second argument is the address being called. Nothing runs there, since the hook is
        // called directly; the capture report gives the value back as "pc".
        text_xlate_on_dispatch(&ctx, 0x80020000u);
    }
    CPUState ctx;
    uint8_t* ram = nullptr;
    vdz_test::TempDir dir;
};

// Both en and extra go into the TOML text unescaped. A newline in en is therefore passed as
// backslash and n for the TOML reader to decode, and extra is a complete key line such as term =
// "ffff".
std::string entry(const Bytes& src, const std::string& en, const std::string& extra = "") {
    return "[[entry]]\nsrc_hex = \"" + hex(src) + "\"\nen = \"" + en + "\"\n" + extra + "\n";
}

// ---- Tables ----

TEST_F(TextXlate, SummaryLineCountsWhatTheLanguageLoads) {
    // One element of each kind except in-place messages. With "jp" the entry is still counted
    // while the label and the patch are not, so entries stay known when nothing is applied.
    const std::string t = entry(kAi, "AB") +
                          "[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"8140\"\nen = \"Hi\"\n"
                          "[[vram_patch]]\nx = 0\ny = 0\nw = 1\nh = 1\nsrc_hex = \"3412\"\nen_hex = \"7856\"\n";
    table(t);
    const std::string where = (dir.path() / "translations").string();
    struct Case {
        const char* lang;
        std::string line;
    } cases[] = {
        {"en", "[xlate] loaded 1 entries + 1 glyph-labels + 1 vram-patches + 0 msg-inplace from 1 file(s) in " + where +
                   " (lang=en apply=on)\n"},
        {"jp", "[xlate] loaded 1 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s) in " + where +
                   " (lang=jp apply=off)\n"},
    };
    for (const Case& c : cases) {
        // Without this the second language would be loaded on top of the state left by the first.
        xl::reset_for_tests();
        testing::internal::CaptureStderr();
        init(c.lang);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.lang;
    }
}

TEST_F(TextXlate, HexDecoders) {
    // Upper and lower case digits are mixed on purpose of the check: both must decode to the same
    // kind of byte.
    EXPECT_EQ(xl::hex_to_bytes("82a0FF"), (Bytes{0x82, 0xA0, 0xFF}));
    EXPECT_EQ(xl::hex_to_bytes("82a"), (Bytes{0x82})); // the odd digit is ignored
    EXPECT_EQ(xl::hex_to_bytes("82 a0"), Bytes{});     // a separator spoils the value
    EXPECT_EQ(xl::hex_to_bytes("8g"), Bytes{});
    // Halfwords are little-endian in the text: bytes 34 12 give 0x1234 and ff 7f give 0x7FFF.
    // Unlike the odd digit above, an odd byte empties the whole result.
    EXPECT_EQ(xl::hex_to_halfwords("3412ff7f"), (std::vector<uint16_t>{0x1234, 0x7FFF}));
    EXPECT_EQ(xl::hex_to_halfwords("341256"), std::vector<uint16_t>{}); // three bytes
    // FNV-1a from the title's start value, worked by hand for one byte: (start ^ 0x41) * prime.
    const uint8_t a = 0x41;
    // The xor comes before the multiplication, and the product wraps modulo 2^64, which unsigned
    // arithmetic guarantees.
    EXPECT_EQ(xl::text_hash(&a, 1), (0x14650FB0739D0383ull ^ 0x41) * 0x100000001B3ull);
    // With length 0 no byte is mixed in, so the start value comes back and the null pointer is not
    // read.
    EXPECT_EQ(xl::text_hash(nullptr, 0), 0x14650FB0739D0383ull);
}

// Digits and letters run in sequence: '0' is 0x824F and '9' is 0x824F + 9 = 0x8258; 'a' is 0x8281
// and 'z' is 0x8281 + 25 = 0x829A. Characters with no code in the table, here '#', '~' and the
// newline, come out as the full-width space 0x8140.
TEST_F(TextXlate, FullWidthCodes) {
    struct Case {
        uint32_t c;
        uint16_t code;
    } cases[] = {{'0', 0x824F}, {'9', 0x8258}, {'A', 0x8260}, {'Z', 0x8279}, {'a', 0x8281},
                 {'z', 0x829A}, {'!', 0x8149}, {'"', 0x8168}, {'?', 0x8148}, {'_', 0x8151},
                 {' ', 0x8140}, {'#', 0x8140}, {'~', 0x8140}, {'\n', 0x8140}};
    for (const Case& c : cases) EXPECT_EQ(xl::fw_sjis_for_ascii(c.c), c.code) << c.c;
}

// Which text a record takes, per language: a call with the source in a0 shows it.
TEST_F(TextXlate, LanguageKeyThenEnglish) {
    // A missing language key falls back to English, but a key of the wrong kind does not: fr = 5
    // leaves the call alone although en is there. The letters show which text was taken, 'F' being
    // 0x8265 and 'E' 0x8264.
    struct Case {
        const char* lang;
        std::string toml;
        Bytes expected; // empty: not redirected
    } cases[] = {
        {"fr", entry(kAi, "E", "fr = \"F\""), {0x82, 0x65, 0x00}},
        {"fr", entry(kAi, "E"), {0x82, 0x64, 0x00}},
        {"fr", entry(kAi, "E", "fr = 5"), {}},
        {"en", "[[entry]]\nsrc_hex = \"82a0 82a2\"\nen = \"E\"\n", {}}, // a separator spoils the hex
        {"en", "[[entry]]\nsrc_hex = 1234\nen = \"E\"\n", {}},          // wrong kind: absent
    };
    for (const Case& c : cases) {
        xl::reset_for_tests();
        table(c.toml);
        testing::internal::CaptureStderr();
        init(c.lang);
        testing::internal::GetCapturedStderr();
        ctx.gpr[29] = kSp;
        call_with(kAi);
        if (c.expected.empty()) {
            // An unchanged a0 is the sign that no replacement took place.
            EXPECT_EQ(ctx.gpr[4], kText) << c.toml;
        } else {
            EXPECT_EQ(ctx.gpr[4], kScratch) << c.toml;
            EXPECT_EQ(get(kScratch, c.expected.size()), c.expected) << c.toml;
        }
    }
}

TEST_F(TextXlate, BadElementsAreSkipped) {
    // VRAM is 1024 pixels wide, so x 1000 with width 24 just fits and width 25 does not. Each
    // pixel takes four hex digits, hence 24 x 4 = 96 and 25 x 4 = 100; both hex strings have the
    // right length, which leaves the edge as the reason for refusing the second patch.
    table(entry(kAi, "A") + "[[vram_patch]]\nx = 1000\ny = 0\nw = 24\nh = 1\nsrc_hex = \"" + std::string(96, '0') +
          "\"\nen_hex = \"" + std::string(96, '1') +
          "\"\n" // stored: ends at 1024
          "[[vram_patch]]\nx = 1000\ny = 0\nw = 25\nh = 1\nsrc_hex = \"" +
          std::string(100, '0') + "\"\nen_hex = \"" + std::string(100, '1') +
          "\"\n"                                                                                    // one past the edge
          "[[vram_patch]]\nx = 0\ny = 0\nw = 2\nh = 1\nsrc_hex = \"00000000\"\nen_hex = \"0000\"\n" // short
          "[[vram_patch]]\nx = 0\ny = 0\nw = 1\nh = 1\nsrc_hex = \"zz00\"\nen_hex = \"0000\"\n"     // bad hex
          "[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"81408140\"\nen = \"A\"\nwidth = 2\n"     // source too long
          "[[glyph_label]]\naddr = \"0x80060000\"\nsrc_hex = \"8140\"\nen = \"A\"\n"                // addr a string
          "[[msg_sep]]\naddr = 0\n");
    // Malformed TOML, bytes that are not UTF-8 and a directory with a .toml name must not stop the
    // load. They are also left out of the file count, which stays at 1.
    table("[[entry]\nthis is not toml", "broken.toml");
    table("[[entry]]\nsrc_hex = \"\xff\"\n", "not_utf8.toml");
    std::filesystem::create_directories(dir.path() / "translations" / "folder.toml");
    testing::internal::CaptureStderr();
    init();
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("loaded 1 entries + 0 glyph-labels + 1 vram-patches + 0 msg-inplace from 1 file(s)"),
              std::string::npos)
        << line;
}

// This file parses as TOML, so it is not skipped like a malformed one. The failure surfaces while
// its elements are read, and the tables already loaded have to survive it.
TEST_F(TextXlate, AnElementThatIsNotATableLeavesTheTablesInForce) {
    table(entry(kAi, "A"));
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    // An array whose elements are not tables: start-up takes the failure as a refused start.
    vdz_test::write_file(dir.path() / "translations" / "z.toml", "msg_sep = [1, 2]\n");
    // The reload below still reports one entry, so this failed load must not have emptied or half
    // replaced the tables.
    EXPECT_THROW(init(), std::exception);
    // The debug reload keeps what was loaded and says so.
    testing::internal::CaptureStderr();
    EXPECT_EQ(report("reload"), "{\"reloaded\":false,\"entries\":1}");
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(err.rfind("[xlate] reload failed: ", 0), 0u) << err;
    EXPECT_EQ(stats()["apply"], true);
    call_with(kAi);
    EXPECT_EQ(ctx.gpr[4], kScratch);
    // With the bad file gone the same reload succeeds, so an earlier failure does not block later
    // ones.
    std::filesystem::remove(dir.path() / "translations" / "z.toml");
    testing::internal::CaptureStderr();
    EXPECT_EQ(report("reload"), "{\"reloaded\":true,\"entries\":1}");
    testing::internal::GetCapturedStderr();
}

// ---- Replacement on a call ----

struct Replacement {
    const char* name;
    const char* env; // set to "1" for the case, or null
    // Further TOML lines for the entry, or empty.
    std::string extra;
    // The loop appends the terminator in RAM; src_hex in the table holds these bytes without it.
    Bytes src; // NUL-terminated unless term_ff
    bool term_ff;
    std::string en;
    // Just this many bytes are compared, so the 512-byte case checks its first two letters and not
    // the whole output.
    Bytes expected; // at the scratch area; empty: a0 unchanged
};

// Each row is one source and its full-width output. 'A' becomes 82 60, or 60 82 with PSX_XLATE_LE.
// A newline leaves no bytes in the NUL-terminated rows but becomes FE FF when the output ends in
// FF FF. The emoji gives four full-width spaces, as many as it has UTF-8 bytes. The limit is 512
// bytes before the terminator: 256 letters x 2 = 512 passes, 257 x 2 = 514 is refused.
TEST_F(TextXlate, ReplacementBytes) {
    // A control byte between two double-byte characters. In a NUL-terminated text it is refused
    // unless PSX_XLATE_ALLOW_NUL is set; before an FF FF terminator it is accepted without the
    // variable.
    const Bytes bell = {0x82, 0xA0, 0x07, 0x82, 0xA2};
    const Replacement cases[] = {
        {"mode1", nullptr, "", kAi, false, "A?\\nB", {0x82, 0x60, 0x81, 0x48, 0x82, 0x61, 0x00}},
        {"little_endian", "PSX_XLATE_LE", "", kAi, false, "A?\\nB", {0x60, 0x82, 0x48, 0x81, 0x61, 0x82, 0x00}},
        {"ffff_after_nul",
         nullptr,
         "term = \"ffff\"",
         kAi,
         false,
         "A\\nB",
         {0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}},
        {"found_ffff", nullptr, "", kAi, true, "A", {0x82, 0x60, 0xFF, 0xFF}},
        {"none_ends_nul", nullptr, "term = \"none\"", kAi, false, "A", {0x82, 0x60, 0x00}},
        {"cr_ff", nullptr, "", kAi, false, "A\\r\\f", {0x82, 0x60, 0x10, 0xFC, 0x30, 0xFC, 0x00}},
        {"emoji", nullptr, "", kAi, false, "\xF0\x9F\x98\x80", {0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x00}},
        {"fullwidth_in", nullptr, "", kAi, false, "\xEF\xBC\xA1\xE3\x80\x80", {0x82, 0x60, 0x81, 0x40, 0x00}},
        {"bell_refused", nullptr, "", bell, false, "A", {}},
        {"bell_allowed", "PSX_XLATE_ALLOW_NUL", "", bell, false, "A", {0x82, 0x60, 0x00}},
        {"bell_in_ffff_text", nullptr, "", bell, true, "A", {0x82, 0x60, 0xFF, 0xFF}},
        {"one_double_one_letter", nullptr, "", {0x82, 0xA0, 0x41}, false, "A", {}},
        {"three_letters", nullptr, "", {0x41, 0x42, 0x43}, false, "X", {0x82, 0x77, 0x00}},
        {"512_output_bytes", nullptr, "", kAi, false, std::string(256, 'A'), {0x82, 0x60, 0x82, 0x60}},
        {"514_output_bytes", nullptr, "", kAi, false, std::string(257, 'A'), {}},
    };
    for (const Replacement& c : cases) {
        xl::reset_for_tests();
        // Set before the tables load and cleared after the call, so the variable is in force for
        // both.
        if (c.env) setenv(c.env, "1", 1);
        table(entry(c.src, c.en, c.extra));
        testing::internal::CaptureStderr();
        init();
        testing::internal::GetCapturedStderr();
        Bytes b = c.src;
        if (c.term_ff) {
            b.push_back(0xFF);
            b.push_back(0xFF);
        } else {
            b.push_back(0);
        }
        put(kText, b);
        // A known filler, so that a refused case can show that nothing was written at the scratch
        // address and not merely that a0 stayed.
        put(kScratch, Bytes(16, 0xEE));
        ctx.gpr[29] = kSp;
        ctx.gpr[4] = kText;
        text_xlate_on_dispatch(&ctx, 0x80020000u);
        if (c.env) unsetenv(c.env);
        if (c.expected.empty()) {
            EXPECT_EQ(ctx.gpr[4], kText) << c.name;
            EXPECT_EQ(get(kScratch, 4), Bytes(4, 0xEE)) << c.name;
        } else {
            EXPECT_EQ(ctx.gpr[4], kScratch) << c.name;
            EXPECT_EQ(get(kScratch, c.expected.size()), c.expected) << c.name;
        }
        EXPECT_EQ(get(kText, c.src.size()), c.src) << c.name << ": the game's copy is never changed";
    }
}

TEST_F(TextXlate, TwoKnownTextsInOneCallGetOneAreaEach) {
    table(entry(kAi, "A") + entry(kKaki, "B"));
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    Bytes a = kAi, k = kKaki;
    a.push_back(0);
    k.push_back(0);
    put(kText, a);
    put(kText2, k);
    ctx.gpr[4] = kText;
    ctx.gpr[5] = kText2;
    text_xlate_on_dispatch(&ctx, 0x80020000u);
    EXPECT_EQ(ctx.gpr[4], kScratch);
    // The second copy lies 520 bytes lower. That leaves room for the longest output, 512 bytes,
    // and its terminator without reaching the copy above.
    EXPECT_EQ(ctx.gpr[5], kScratch - 520);
    EXPECT_EQ(get(ctx.gpr[4], 3), (Bytes{0x82, 0x60, 0x00}));
    EXPECT_EQ(get(ctx.gpr[5], 3), (Bytes{0x82, 0x61, 0x00}));
    // A register already pointing at one of our copies is not looked at again.
    text_xlate_on_dispatch(&ctx, 0x80020000u);
    EXPECT_EQ(ctx.gpr[4], kScratch);
    // Still 2 after the second dispatch: neither copy was looked up again.
    EXPECT_EQ(stats()["hits"], 2);
}

TEST_F(TextXlate, ScanLimitsAndStack) {
    // The two texts share their first 511 bytes and differ in length alone. The NUL of the shorter
    // one is at index 511, the last byte of a 512-byte scan; that of the longer one is at index
    // 512, outside it.
    Bytes long511(511), long512(512);
    for (size_t i = 0; i < long512.size(); ++i) long512[i] = static_cast<uint8_t>('a' + i % 26);
    std::copy(long512.begin(), long512.begin() + 511, long511.begin());
    // Sixteen letters fill exactly the space from 0x801FFFF0 to the end of 2 MB of RAM.
    const Bytes letters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    // Every text used below has an entry, so a call left alone is due to the scan or the stack and
    // not to an unknown text.
    table(entry(long511, "Y") + entry(long512, "Z") + entry(kAi, "A") + entry(letters, "W"));
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    struct Case {
        const char* name;
        Bytes text;
        uint32_t sp;
        bool redirected;
    } cases[] = {
        {"511 bytes, NUL at 511", long511, kSp, true},
        {"512 bytes, no terminator inside the scan", long512, kSp, false},
        {"stack below 0x80001000", kAi, 0x80000FF8u, false},
        {"stack in kuseg low memory", kAi, 0x00100000u, false},
    };
    for (const Case& c : cases) {
        ctx.gpr[29] = c.sp;
        call_with(c.text);
        EXPECT_EQ(ctx.gpr[4] != kText, c.redirected) << c.name;
    }
    // Near the end of RAM the scan reads through the address folding and finds the same text.
    Bytes ai = kAi;
    ai.push_back(0);
    // The source starts with 82 A0 and the replacement with 82 60, so reading back through a0 also
    // shows that a0 was redirected.
    put(0x801FFFF0u, ai);
    ctx.gpr[29] = kSp;
    ctx.gpr[4] = 0x801FFFF0u;
    text_xlate_on_dispatch(&ctx, 0x80020000u);
    EXPECT_EQ(get(ctx.gpr[4], 3), (Bytes{0x82, 0x60, 0x00})) << "text at the end of RAM";
    // Letters running up to the end of the 8 MB window (RAM's mirror) end there, as at a NUL.
    put(0x801FFFF0u, letters);
    ctx.gpr[4] = 0x807FFFF0u;
    text_xlate_on_dispatch(&ctx, 0x80020000u);
    EXPECT_EQ(get(ctx.gpr[4], 3), (Bytes{0x82, 0x76, 0x00})) << "text ending at the window's end";
}

// ---- In-place RAM writes ----

TEST_F(TextXlate, LabelsAndMessagesWrittenInPlace) {
    // Six and five double-byte characters, 12 and 10 bytes. Both are longer than their English
    // text, so the padding can be seen.
    const Bytes label12 = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8, 0x82, 0xA9};
    const Bytes msg10 = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8};
    table("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"" + hex(label12) + "\"\nen = \"Hi\"\nwidth = 12\n" +
          "[[glyph_label]]\naddr = 0x80060100\nsrc_hex = \"82\"\nen = \"Hi\"\nwidth = 1\n" + //
          "[[entry]]\nsrc_hex = \"" + hex(msg10) + "\"\nen = \"OK\"\nram_addr = 0x80061000\n" +
          "[[entry]]\nsrc_hex = \"" + hex(msg10) + "00" + "\"\nen = \"No\"\nterm = \"none\"\nram_addr = 0x80062000\n");
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    put(0x80060000u, label12);
    put(0x80060100u, {0x82, 0x77});
    put(0x80061000u, msg10);
    // A marker just behind the 10-byte message. It is expected to become 0x00, which shows that
    // the terminator is written after the padded text.
    put(0x8006100Au, {0x55});
    Bytes msg11 = msg10;
    msg11.push_back(0);
    put(0x80062000u, msg11);
    text_xlate_on_dispatch(&ctx, 0x80020000u); // the first call runs the writes
    // In-place text has the low byte first even without PSX_XLATE_LE: 'H' is 0x8267, stored as 67
    // 82. "Hi" takes 4 of the 12 bytes, and four full-width spaces, 40 81 each, fill the other 8.
    EXPECT_EQ(get(0x80060000u, 12), (Bytes{0x67, 0x82, 0x89, 0x82, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81}));
    EXPECT_EQ(get(0x80060100u, 2), (Bytes{0x82, 0x77})) << "width 1 is never written";
    EXPECT_EQ(get(0x80061000u, 11), (Bytes{0x6E, 0x82, 0x6A, 0x82, 0x40, 0x81, 0x40, 0x81, 0x40, 0x81, 0x00}));
    // 'N' is 0x826D and 'o' is 0x828F. With term "none" there is neither padding nor terminator,
    // so the source bytes from offset 4 on must remain.
    Bytes none = {0x6D, 0x82, 0x8F, 0x82};
    none.insert(none.end(), msg11.begin() + 4, msg11.end());
    EXPECT_EQ(get(0x80062000u, 11), none) << "term none: the 4 bytes only";
    const nlohmann::json s = stats();
    EXPECT_EQ(s["glyph_patched"], 1);
    // The label of width 1 was loaded but cannot be written, so it stays counted as pending.
    EXPECT_EQ(s["glyph_pending"], 1);
    EXPECT_EQ(s["msg_inplace_patched"], 2);
    EXPECT_EQ(s["msg_inplace_pending"], 0);
}

// The separator address lies inside the message, at offset 4. 'A' and its padding would leave 60
// 82 40 81 40 81, so FF FF survives at offset 4 only if separators are written after the fill.
TEST_F(TextXlate, SeparatorsAfterTheirMessageFill) {
    const Bytes msg6 = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
    table("[[entry]]\nsrc_hex = \"" + hex(msg6) + "\"\nen = \"A\"\nram_addr = 0x80061000\n" +
          "[[msg_sep]]\naddr = 0x80061004\n");
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    put(0x80061000u, msg6);
    text_xlate_on_dispatch(&ctx, 0x80020000u);
    EXPECT_EQ(get(0x80061000u, 7), (Bytes{0x60, 0x82, 0x40, 0x81, 0xFF, 0xFF, 0x00}));
}

// ---- The dispatch reaches the hook ----

TEST_F(TextXlate, EveryDispatchedCallPassesTheHook) {
    table(entry(kAi, "A"));
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    // The smallest guest routine: a return, with a no-op in its delay slot. It leaves a0 alone, so
    // the redirected pointer can still be checked afterwards.
    psx_write_word(0x80030000u, 0x03E00008u); // jr ra
    psx_write_word(0x80030004u, 0);
    Bytes a = kAi;
    a.push_back(0);
    put(kText, a);
    ctx.gpr[4] = kText;
    // The routine jumps to ra, so ra has to match the return address given to the dispatcher for
    // the call to end.
    ctx.gpr[31] = vdz_test::kGuestReturnAddress;
    psx_dispatch_call(&ctx, 0x80030000u, vdz_test::kGuestReturnAddress);
    EXPECT_EQ(ctx.gpr[4], kScratch);
    // The return through ra is not counted as a second call.
    EXPECT_EQ(stats()["calls"], 1);
}

// ---- VRAM patches through the GPU's upload ----

class TextXlateVram : public TextXlate {
  protected:
    // The base fixture resets the machine and the translator first; the GPU is reset on top of
    // that, and TearDown undoes the two in the opposite order.
    void SetUp() override {
        TextXlate::SetUp();
        psx::gr_use_table_for_tests(nullptr, 0);
        gpu_reset_state(1);
    }
    void TearDown() override {
        gpu_reset_state(1);
        TextXlate::TearDown();
    }
    // A CPU-to-VRAM upload of w x h pixels at (x, y).
    static void upload(int x, int y, int w, int h, const std::vector<uint16_t>& px) {
        // GP0 command 0xA0 is followed by the position, the size and then the pixels, two to a
        // word with the first in the low half. An odd last pixel gets a zero high half. px must
        // hold w x h pixels, because the GPU goes on taking words as pixel data until the
        // rectangle is full.
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16);
        gpu_write_gp0(static_cast<uint32_t>(w) | static_cast<uint32_t>(h) << 16);
        for (size_t i = 0; i < px.size(); i += 2)
            gpu_write_gp0(px[i] | (i + 1 < px.size() ? static_cast<uint32_t>(px[i + 1]) << 16 : 0u));
    }
    void load_patch(const char* lang = "en") {
        // 2 x 2 at (64, 32): source 0x1111 0x2222 / 0x3333 0x4444, replaced by 0x7C00 each.
        table(
            "[[vram_patch]]\nx = 64\ny = 32\nw = 2\nh = 2\nsrc_hex = \"1111222233334444\"\n"
            "en_hex = \"007c007c007c007c\"\n");
        testing::internal::CaptureStderr();
        init(lang);
        testing::internal::GetCapturedStderr();
    }
};

// A patch needs an upload that covers its whole rectangle and matches the source in each pixel.
// The containing case starts at x 63 with width 4, so its zero border columns fall at x 63 and 66,
// outside the patch at 64 and 65.
TEST_F(TextXlateVram, PatchWrittenOnlyOverAWholeMatchingUpload) {
    struct Case {
        const char* name;
        int x, y, w, h;
        std::vector<uint16_t> px;
        bool written;
    } cases[] = {
        {"exactly over it", 64, 32, 2, 2, {0x1111, 0x2222, 0x3333, 0x4444}, true},
        {"containing it", 63, 32, 4, 2, {0, 0x1111, 0x2222, 0, 0, 0x3333, 0x4444, 0}, true},
        {"part of it", 64, 32, 2, 1, {0x1111, 0x2222}, false},
        {"one pixel differs in the last row", 64, 32, 2, 2, {0x1111, 0x2222, 0x3333, 0x4445}, false},
    };
    for (const Case& c : cases) {
        xl::reset_for_tests();
        gpu_reset_state(1);
        // The rest of the patch's area already holds source pixels, so "part of it" is only
        // refused for not covering the patch.
        upload(64, 32, 2, 2, {0x1111, 0x2222, 0x3333, 0x4444});
        // Loaded after the first upload, so that upload cannot set off the patch; the one that
        // follows is the one under test.
        load_patch();
        upload(c.x, c.y, c.w, c.h, c.px);
        // (65, 33) is the last pixel of the patch. When nothing is written it holds the fourth
        // uploaded pixel, 0x4445 in the differing case, or the earlier 0x4444 when the upload
        // covered just the first row.
        EXPECT_EQ(gr_vram_read(65, 33), c.written ? 0x7C00 : (c.px.size() == 4 ? c.px[3] : 0x4444)) << c.name;
        EXPECT_EQ(gr_vram_read(64, 32), c.written ? 0x7C00 : 0x1111) << c.name;
        EXPECT_EQ(stats()["vram_applied"], c.written ? 1 : 0) << c.name;
    }
}

TEST_F(TextXlateVram, VpatchReport) {
    // Off ("jp"): patches are not even loaded and nothing is written.
    upload(64, 32, 2, 2, {0x1111, 0x2222, 0x3333, 0x4444});
    load_patch("jp");
    EXPECT_EQ(report("vpatch"), "{\"applied_now\":0,\"patches\":[]}");
    EXPECT_EQ(gr_vram_read(64, 32), 0x1111);
    // On: the source pixels are there without an upload; the next pass finds the replacement.
    xl::reset_for_tests();
    load_patch("en");
    // Asking for this report also runs a pass over the patches. applied_now counts what that pass
    // wrote, while the applied field of the patch keeps its value in the second report.
    EXPECT_EQ(report("vpatch"), "{\"applied_now\":1,\"patches\":[{\"x\":64,\"y\":32,\"w\":2,\"h\":2,\"applied\":1}]}");
    EXPECT_EQ(report("vpatch"), "{\"applied_now\":0,\"patches\":[{\"x\":64,\"y\":32,\"w\":2,\"h\":2,\"applied\":1}]}");
    EXPECT_EQ(gr_vram_read(65, 33), 0x7C00);
}

// ---- The report ----

TEST_F(TextXlate, ReportsParse) {
    // Asked before init: the list is empty but valid JSON, and a null name gives an object whose
    // language is already "en".
    EXPECT_EQ(report("todo"), "[]");
    EXPECT_EQ(nlohmann::json::parse(report(nullptr))["lang"], "en");
    table("[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"8140\"\nen = \"say \\\"hi\\\" \\\\ \\t\"\n");
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    const nlohmann::json g = nlohmann::json::parse(report("glyph"));
    ASSERT_EQ(g.size(), 1u);
    // The text passes through C++, TOML and JSON escaping. Quotes, a backslash and a tab must be
    // escaped again in the report, or the parse above would fail.
    EXPECT_EQ(g[0]["en"], "say \"hi\" \\ \t");
    EXPECT_EQ(g[0]["addr"], "80060000");
}

TEST_F(TextXlate, CaptureListsUntranslatedJapanese) {
    // Set before init and cleared by TearDown.
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    table(entry(kAi, "A"));
    testing::internal::CaptureStderr();
    // With "jp" nothing is applied, yet the entry is loaded, which is how the known text can be
    // told from one still to be translated.
    init("jp");
    testing::internal::GetCapturedStderr();
    // Three hiragana and a kanji, after a NUL: captured; the known text is captured too but
    // not left to do.
    const Bytes kana = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x88, 0x9F};
    put(kText - 1, {0x00});
    call_with(kana);
    put(kText - 1, {0x00});
    call_with(kAi);
    EXPECT_EQ(ctx.gpr[4], kText) << "off mode never redirects";
    const nlohmann::json all = nlohmann::json::parse(report("all"));
    const nlohmann::json todo = nlohmann::json::parse(report("todo"));
    ASSERT_EQ(todo.size(), 1u) << report("all");
    EXPECT_EQ(todo[0]["hex"], hex(kana));
    // The length is in bytes without the terminator: four double-byte characters make 8.
    EXPECT_EQ(todo[0]["len"], 8);
    EXPECT_EQ(todo[0]["term"], "nul");
    EXPECT_EQ(todo[0]["pc"], "80020000");
    EXPECT_EQ(all.size(), 2u);
}

} // namespace
