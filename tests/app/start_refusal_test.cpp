// The start refusal record, its JSON texts, folder stripping and the warnings it reuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "debug/reports/crash_trace.h"

namespace {

// Fills the buffer with 0x7f before the call, so the zero expected at index n has to come from the
// routine and not from a fresh buffer. The size is both the real length and the limit passed on,
// which lets a test shrink it to probe the fit. The result is cut at the returned count, so a
// wrong count shows as wrong text.
std::string refusal_json(size_t size = 4096) {
    std::string buf(size, '\x7f');
    const size_t n = psx_start_refusal_json(buf.data(), size);
    EXPECT_EQ(buf[n], '\0');
    return buf.substr(0, n);
}

// Reads the result back as a C string, so the routine must write its own terminator within size
// bytes; the 0x7f fill would otherwise run on past the text.
std::string strip(const char* text, size_t size = 1024) {
    std::vector<char> out(size, '\x7f');
    psx_start_refusal_without_folders(out.data(), out.size(), text);
    return out.data();
}

// Writes from position 0 and returns pos characters, so the position the writer reports is tested
// along with the bytes. A refusal comes back as a marker text, which lets the fit tests compare
// plain strings.
std::string json_string(const char* text, size_t size = 256) {
    std::vector<char> buf(size, '\0');
    size_t pos = 0;
    if (!put_json_string(buf.data(), buf.size(), &pos, text)) return "<did not fit>";
    EXPECT_EQ(buf[pos], '\0');
    return std::string(buf.data(), pos);
}

// Static, because the warning hook is installed as the address of record with no object behind it.
// The list therefore outlives a test and has to be emptied before the next one.
struct BoxRecorder {
    static inline std::vector<std::pair<std::string, std::string>> boxes;
    static void record(const char* title, const char* text) { boxes.emplace_back(title, text); }
};

// The record, the launcher notes, the box hook and the g_ flags belong to the process and not to a
// test. SetUp puts them in a known state, and TearDown gives back the hook and clears the launcher
// flag, so later tests don't reach the recorder.
class Refusal : public testing::Test {
  protected:
    void SetUp() override {
        psx_start_refusal_reset();
        BoxRecorder::boxes.clear();
        // The call returns the hook that was in place; it is kept for TearDown to put back.
        previous_ = psx::app::set_warning_box(&BoxRecorder::record);
        g_headless = g_hidden_window = 0;
        // With the launcher running and neither headless nor hidden set, a box may appear. The
        // tests that expect none change one of these flags.
        g_launcher_runs = 1;
    }
    void TearDown() override {
        psx::app::set_warning_box(previous_);
        g_launcher_runs = 0;
    }
    psx::app::WarningBoxFn previous_ = nullptr;
};

TEST_F(Refusal, JsonOfTheRecord) {
    // With no refusal recorded the writer gives the JSON word null, not an empty object.
    EXPECT_EQ(refusal_json(), "null");
    psx_start_refusal_set("no_disc", "No disc selected", "No disc image was selected, so the game cannot start.");
    EXPECT_STREQ(psx_start_refusal_kind(), "no_disc");
    EXPECT_EQ(refusal_json(), R"({"kind": "no_disc", "title": "No disc selected", )"
                              R"("message": "No disc image was selected, so the game cannot start."})");
    // An object that doesn't fit is replaced whole by null, never cut in the middle. Null needs
    // four characters and a terminator, so 5 bytes still hold it, while 4 bytes leave an empty
    // string.
    EXPECT_EQ(refusal_json(9), "null");
    EXPECT_EQ(refusal_json(5), "null");
    EXPECT_EQ(refusal_json(4), "");
    // A null buffer gives a count of 0 even though the size claims 100 bytes.
    EXPECT_EQ(psx_start_refusal_json(nullptr, 100), 0u);
    // One byte short of the whole object.
    const size_t whole = refusal_json().size();
    // The variable whole counts characters without the terminator, so a buffer of that size is one
    // byte short and whole + 1 is the smallest that works.
    EXPECT_EQ(refusal_json(whole), "null");
    EXPECT_EQ(refusal_json(whole + 1).size(), whole);

    psx_start_refusal_reset();
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);
    EXPECT_EQ(refusal_json(), "null");
}

TEST_F(Refusal, FirstRefusalWinsAndKindIsCut) {
    // An empty or null kind records nothing, so neither call takes the place of the first real
    // refusal below.
    psx_start_refusal_set("", "t", "m");
    psx_start_refusal_set(nullptr, "t", "m");
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);

    const std::string sixty(60, 'k');
    psx_start_refusal_set(sixty.c_str(), "First", "first message");
    psx_start_refusal_set("second", "Second", "second message");
    // The kind is cut to 47 characters, so the 60 letters lose 13. The cut is silent, and the
    // later call with "second" changes neither the kind, the title nor the message.
    EXPECT_EQ(std::string(psx_start_refusal_kind()), sixty.substr(0, 47));
    EXPECT_STREQ(start_refusal_title(), "First");
    EXPECT_STREQ(start_refusal_message(), "first message");
}

TEST_F(Refusal, RecordStripsFolders) {
    // Folders are removed when the refusal is stored, so readers of the message and of the JSON
    // get the bare file name. The blank line before the path stays.
    psx_start_refusal_set("bios_mismatch", "PlayStation BIOS could not be used",
                          "The PlayStation BIOS could not be made active, so the game cannot start.\n\n"
                          "/home/player/Games/bios/SCPH1001.BIN");
    EXPECT_STREQ(start_refusal_message(),
                 "The PlayStation BIOS could not be made active, so the game cannot start.\n\nSCPH1001.BIN");
}

// Each row pairs an input with its expected text. A path is cut from its start to its last
// separator: in "Selected path: C:\Games\disc.cue" the part "C:\Games\" goes and the words before
// it stay. The rows that come back unchanged guard ordinary prose with slashes in it.
TEST(FolderStripping, Examples) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/p/Games/disc.cue", "disc.cue"},
        {"Selected path: C:\\Games\\disc.cue", "Selected path: disc.cue"},
        {"cannot open '/a/b/c.bin'", "cannot open 'c.bin'"},
        {"C:/x/y.iso", "y.iso"},
        {"\\\\server\\share\\img.iso", "img.iso"},
        {"share at \\\\nas\\set\\a.bin here", "share at a.bin here"},
        {"path=/opt/p/q", "path=q"},
        {"(/a/b/c)", "(c)"},
        {"and/or this", "and/or this"},         // no separator before the slash
        {"one /slash only", "one /slash only"}, // no second slash on the line
        {"x / y / z", "x / y / z"},             // slash followed by a space
        {"ABC:\\x", "ABC:\\x"},                 // letter before the drive letter
        {"line /a/b.bin\nnext C:\\d\\e.cue\n", "line b.bin\nnext e.cue\n"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip(in), out) << in;
    EXPECT_EQ(strip(nullptr), "");
    // Five bytes hold four characters and the terminator, so the text is cut and still ends
    // properly.
    EXPECT_EQ(strip("abcdefgh", 5), "abcd");
    // The limit applies to what is written, not to what is read: the dropped "/a/b/" uses no room,
    // and "name" fills the five bytes with its terminator.
    EXPECT_EQ(strip("/a/b/name.bin", 5), "name");
    psx_start_refusal_without_folders(nullptr, 10, "x"); // no effect, no crash
}

TEST(JsonString, Escapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"tab\there", R"("tab here")"},
        {"cr\r\nlf", R"("cr\nlf")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\x01\x1f\x7f", "\"  \x7f\""},
        {"\xff", R"("\u00ff")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                    // U+00E9
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},                  // U+20AC
        {"\xf0\x9f\x8e\xae", "\"\xf0\x9f\x8e\xae\""},          // U+1F3AE
        {"\xc0\x80", R"("\u00c0\u0080")"},                     // overlong NUL
        {"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},           // overlong slash
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},           // surrogate
        {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"}, // above U+10FFFF
        {"\xc3", R"("\u00c3")"},                               // cut sequence
        {nullptr, R"("")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_string(in), out) << (in ? in : "(null)");
}

TEST(JsonString, RefusesWhatDoesNotFit) {
    // "abc" takes 3 characters, 2 quotes and a terminator, 6 bytes in all. The byte 0xff grows to
    // a 6-character escape, so with quotes and terminator it needs 9.
    EXPECT_EQ(json_string("abc", 6), R"("abc")");
    EXPECT_EQ(json_string("abc", 5), "<did not fit>");
    EXPECT_EQ(json_string("\xff", 8), "<did not fit>");
    EXPECT_EQ(json_string("\xff", 9), R"("\u00ff")");
    std::vector<char> buf(4);
    size_t pos = 0;
    EXPECT_TRUE(put_text(buf.data(), buf.size(), &pos, "abc"));
    EXPECT_EQ(pos, 3u);
    // Three characters and a terminator already fill the 4 bytes. The refused call leaves pos at
    // 3, so a caller can still use what was written before.
    EXPECT_FALSE(put_text(buf.data(), buf.size(), &pos, "d"));
    EXPECT_EQ(pos, 3u);
}

TEST_F(Refusal, LauncherNotes) {
    char buf[512];
    psx_start_launcher_status_json(buf, sizeof buf);
    EXPECT_STREQ(buf, "null");
    // Notes go through the same folder stripping as the refusal message, here in the middle of a
    // "path=" text.
    psx_start_note_launcher("bios", "verdict=ok path=/home/p/bios/SCPH1001.BIN");
    // Neither an unknown name nor a null one is stored: the JSON below has just the bios and disc
    // keys, with disc still empty.
    psx_start_note_launcher("other", "ignored");
    psx_start_note_launcher(nullptr, "ignored");
    EXPECT_STREQ(psx_start_launcher_note("bios"), "verdict=ok path=SCPH1001.BIN");
    const size_t n = psx_start_launcher_status_json(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), R"({"bios": "verdict=ok path=SCPH1001.BIN", "disc": ""})");
    const std::string long_note(400, 'n');
    psx_start_note_launcher("disc", long_note.c_str());
    // A note keeps at most 319 characters; the 400 given here lose their last 81 without an error.
    EXPECT_EQ(std::string(psx_start_launcher_note("disc")), long_note.substr(0, 319));
    // Resetting the refusal clears the launcher notes as well, which is why SetUp needs no
    // separate call for them.
    psx_start_refusal_reset();
    EXPECT_STREQ(psx_start_launcher_note("bios"), "");
    EXPECT_STREQ(psx_start_launcher_note("disc"), "");
}

TEST_F(Refusal, RefuseShowsItsOwnBoxWhenTheLauncherRuns) {
    // The warning count taken before the stage is handed to refuse_start. Since it hasn't moved,
    // no warning has told the player anything yet, and the refusal shows a box of its own.
    const int before = start_warnings().count;
    testing::internal::CaptureStderr();
    refuse_start("no_disc", "No disc selected", "No disc image was selected, so the game cannot start.", before);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vavadadiz: start refused (no_disc)\n");
    ASSERT_EQ(BoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(BoxRecorder::boxes[0].first, "No disc selected");
    // A refusal also names itself as the reason for the exit in the crash trace.
    EXPECT_STREQ(psx_crash_trace_exit_origin(), "start_refused");
    EXPECT_STREQ(psx_start_refusal_kind(), "no_disc");
}

TEST_F(Refusal, NoBoxWithoutTheLauncherOrWhenHeadless) {
    g_launcher_runs = 0;
    testing::internal::CaptureStderr();
    refuse_start("no_bios", "No PlayStation BIOS selected", "m", start_warnings().count);
    // The text isn't checked, but it must be fetched: that ends the capture, and googletest allows
    // one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(BoxRecorder::boxes.empty());

    // Without this reset the first refusal would still stand. The launcher flag goes back to 1 so
    // that headless is the one thing holding the box back.
    psx_start_refusal_reset();
    g_launcher_runs = 1;
    g_headless = 1;
    testing::internal::CaptureStderr();
    refuse_start("no_bios", "No PlayStation BIOS selected", "m", start_warnings().count);
    testing::internal::GetCapturedStderr();
    g_headless = 0;
    EXPECT_TRUE(BoxRecorder::boxes.empty());
}

TEST_F(Refusal, AfterAWarningTheRecordCarriesItAndNoSecondBoxAppears) {
    const int before = start_warnings().count;
    testing::internal::CaptureStderr();
    show_start_warning("BIOS not found", "The BIOS at /home/p/bios/x.bin could not be read.");
    refuse_start("no_bios", "No PlayStation BIOS selected",
                 "No PlayStation BIOS was selected, so the game cannot start.", before);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "BIOS not found: The BIOS at /home/p/bios/x.bin could not be read.\n"
              "vavadadiz: start refused (no_bios)\n");
    // The warning raises the count by one and the refusal adds nothing to it. That single step is
    // what tells refuse_start to keep its own box back.
    EXPECT_EQ(start_warnings().count, before + 1);
    ASSERT_EQ(BoxRecorder::boxes.size(), 1u);
    EXPECT_EQ(BoxRecorder::boxes[0].first, "BIOS not found");
    EXPECT_STREQ(psx_start_refusal_kind(), "no_bios");
    // Title and message come from the warning while the kind stays that of the refusal, so the
    // record repeats what the player saw. Stderr keeps the full path; the record drops the
    // folders.
    EXPECT_STREQ(start_refusal_title(), "BIOS not found");
    EXPECT_STREQ(start_refusal_message(), "The BIOS at x.bin could not be read.");
}

TEST_F(Refusal, WarningsOfAHiddenRunAreCountedWithoutABox) {
    // The launcher flag is still 1 from SetUp, so the hidden window is what suppresses the box.
    // The warning must count all the same, because refuse_start compares counts.
    g_hidden_window = 1;
    const int before = start_warnings().count;
    testing::internal::CaptureStderr();
    show_start_warning("Settings file ignored", "m");
    testing::internal::GetCapturedStderr();
    g_hidden_window = 0;
    EXPECT_EQ(start_warnings().count, before + 1);
    EXPECT_TRUE(BoxRecorder::boxes.empty());
}

} // namespace
