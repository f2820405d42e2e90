/*
 * Checks two things: the conversion of pad mode words to numbers and back, and the edit that sets
 * one boolean key in the [controller] table of a game.toml. The purely textual edit checks share
 * one parameterised body, which writes a text into a temporary folder, runs the upsert and
 * compares the whole file afterwards, so the case tables carry the rules. The remaining tests deal
 * with the file system: a missing file, an unreadable one, edits that must be refused, and a
 * symlink whose target has its own permissions. A refused edit has to leave the file's text as it
 * was.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/pad_mode.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::read_file;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::upsert_game_toml_controller_bool;

// The second argument is the fallback. No word tested here maps to 7, so a 7 in a result can only
// be that fallback.
TEST(PadModeWords, BothReadingsAndBack) {
    using namespace VAVAdadizV4;
    struct Row {
        const char* word;
        std::int32_t game, settings;
    };
    // Both readings ignore case. They part at negcon: the settings reading gives 3, while the game
    // reading does not take it and returns the fallback. An empty text and an unknown word give
    // the fallback in both.
    for (const Row& r :
         {Row{"Digital", 2, 2}, Row{"ANALOG", 1, 1}, Row{"NEGCON", 7, 3}, Row{"", 7, 7}, Row{"wheel", 7, 7}}) {
        EXPECT_EQ(pad_mode_from_string(r.word, 7), r.game) << r.word;
        EXPECT_EQ(pad_mode_from_settings_string(r.word, 7), r.settings) << r.word;
    }
    EXPECT_EQ(pad_mode_from_settings_string("HyBrid", 7), 1);
    // The word that the settings reading takes as 1 is an error here, so a caller of the game
    // reading must be ready for an exception as well as for the fallback.
    EXPECT_THROW(pad_mode_from_string("HyBrid", 7), std::runtime_error);
    EXPECT_STREQ(pad_mode_to_string(2), "digital");
    EXPECT_STREQ(pad_mode_to_string(3), "negcon");
    EXPECT_STREQ(pad_mode_to_string(1), "analog");
    // A number without a word of its own reads as analog, so going to text and back would turn 42
    // into 1.
    EXPECT_STREQ(pad_mode_to_string(42), "analog");
}

// One edit, given as the whole file text before and after, so that a change outside the key's own
// line shows up too. The name becomes part of the test's name and may therefore hold only letters,
// digits and underscores.
struct UpsertCase {
    const char* name;
    std::string before;
    bool value;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpsertCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const UpsertCase& c, std::ostream* os) { *os << c.name; }

class ControllerUpsert : public ::testing::TestWithParam<UpsertCase> {};

TEST_P(ControllerUpsert, Edits) {
    const UpsertCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "game.toml";
    write_file(path, c.before);
    std::string error;
    EXPECT_TRUE(upsert_game_toml_controller_bool(path, "multitap_analog", c.value, &error)) << error;
    EXPECT_EQ(read_file(path), c.after);
    // Nothing left behind beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Without a [controller] table, a blank line and a new table are appended, after a line feed if
// the text lacks a final one; existing CRLF endings stay. With a table present, CRLF comes out as
// LF. The key's line is replaced whole, so its indentation and trailing comment go: "
// multitap_analog=false # old" becomes "multitap_analog = true". A missing key goes after the
// table's last non-blank line, ahead of the gap before [audio]. A longer key such as
// multitap_analog_extra is no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerUpsert,
    ::testing::Values(
        UpsertCase{"no_table_no_final_lf", "[game]\nname = \"T\"", true,
                   "[game]\nname = \"T\"\n\n[controller]\nmultitap_analog = true\n"},
        UpsertCase{"no_table_crlf_kept", "[game]\r\nname = \"T\"\r\n", false,
                   "[game]\r\nname = \"T\"\r\n\n[controller]\nmultitap_analog = false\n"},
        UpsertCase{"crlf_table_becomes_lf", "[game]\r\nname = \"T\"\r\n[controller]\r\nmultitap_analog = false\r\n",
                   true, "[game]\nname = \"T\"\n[controller]\nmultitap_analog = true\n"},
        UpsertCase{"no_blank_form_replaced", "[controller]\n  multitap_analog=false # old\nlock_mode = true\n", true,
                   "[controller]\nmultitap_analog = true\nlock_mode = true\n"},
        UpsertCase{"other_spacing_replaced", "[controller]\nmultitap_analog  =\ttrue\n", false,
                   "[controller]\nmultitap_analog = false\n"},
        UpsertCase{"tab_before_equals_replaced", "[controller]\nmultitap_analog\t= true\n", false,
                   "[controller]\nmultitap_analog = false\n"},
        UpsertCase{
            "comment_untouched_insert_after_last_line",
            "[controller] # pads\n# multitap_analog = false\nmultitap_analog_extra = 1\n\n[audio]\nbuffer_ms = 90",
            true,
            "[controller] # pads\n# multitap_analog = false\nmultitap_analog_extra = 1\nmultitap_analog = "
            "true\n\n[audio]\nbuffer_ms = 90"},
        UpsertCase{"empty_table_insert_after_header", "  [controller]\n\n\n[audio]\n", true,
                   "  [controller]\nmultitap_analog = true\n\n\n[audio]\n"},
        UpsertCase{"dotted_header_skipped", "[controller.sub]\ny = 2\n", true,
                   "[controller.sub]\ny = 2\n\n[controller]\nmultitap_analog = true\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines inside a multi-line string are string content: no header, key or
// table end is looked for there, and the string is never edited.
const std::string kNotesWithTable = "[game]\nnotes = \"\"\"\n[controller]\nmultitap_analog = false\n\"\"\"\n";

// Where a string ends decides which [controller] is real. In escaped_quotes_do_not_close the first
// of the three quotes after x is escaped, which leaves two, so the string runs on over the first
// [controller] and ends at the next triple quote. In quotes_before_closing_delimiter five quotes
// in a row are two of content and then the delimiter, so the table below is real. Triple quotes
// inside a one-line string or a comment open nothing. A value that spans lines is replaced from
// its first line to its last.
INSTANTIATE_TEST_SUITE_P(
    MultiLineStrings, ControllerUpsert,
    ::testing::Values(
        UpsertCase{"header_in_basic_string_real_table_later_set_false",
                   kNotesWithTable + "[controller]\nmultitap_analog = true\n", false,
                   kNotesWithTable + "[controller]\nmultitap_analog = false\n"},
        UpsertCase{"header_in_basic_string_real_table_later_set_true",
                   kNotesWithTable + "[controller]\nmultitap_analog = false\n", true,
                   kNotesWithTable + "[controller]\nmultitap_analog = true\n"},
        UpsertCase{"header_in_literal_string_only", "[game]\nnotes = '''\n[controller]\n'''\n", true,
                   "[game]\nnotes = '''\n[controller]\n'''\n\n[controller]\nmultitap_analog = true\n"},
        UpsertCase{"string_in_table_holds_key_and_header",
                   "[controller]\nhelp = \"\"\"\nmultitap_analog = true\n[audio]\n\"\"\"\n\n[audio]\nbuffer_ms = 90\n",
                   false,
                   "[controller]\nhelp = \"\"\"\nmultitap_analog = true\n[audio]\n\"\"\"\nmultitap_analog = "
                   "false\n\n[audio]\nbuffer_ms = 90\n"},
        UpsertCase{"value_spanning_lines_replaced_whole",
                   "[controller]\nmultitap_analog = '''\nyes\n'''\nlock_mode = true\n", true,
                   "[controller]\nmultitap_analog = true\nlock_mode = true\n"},
        UpsertCase{"escaped_quotes_do_not_close",
                   "[game]\ns = \"\"\"x\\\"\"\"\n[controller]\n\"\"\"\n[controller]\nmultitap_analog = false\n", true,
                   "[game]\ns = \"\"\"x\\\"\"\"\n[controller]\n\"\"\"\n[controller]\nmultitap_analog = true\n"},
        UpsertCase{"quotes_before_closing_delimiter",
                   "[game]\na = \"\"\"q\"\"\"\"\"\nb = '''r'''''\n[controller]\nmultitap_analog = false\n", true,
                   "[game]\na = \"\"\"q\"\"\"\"\"\nb = '''r'''''\n[controller]\nmultitap_analog = true\n"},
        UpsertCase{
            "triple_quotes_in_one_line_strings_and_comments",
            "[game]\nname = 'say \"\"\"'\nalt = \"it\\\"s '''\" # \"\"\"\n[controller]\nmultitap_analog = false\n",
            true,
            "[game]\nname = 'say \"\"\"'\nalt = \"it\\\"s '''\" # \"\"\"\n[controller]\nmultitap_analog = true\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is treated like an empty one, which is why the blank line put before an appended
// table also opens the new file. The call also shows that the error pointer may be left out.
TEST(ControllerUpsertSafety, MissingFileIsCreatedWithTheTable) {
    TempDir dir;
    ASSERT_TRUE(upsert_game_toml_controller_bool(dir / "game.toml", "multitap_analog", true));
    EXPECT_EQ(read_file(dir / "game.toml"), "\n[controller]\nmultitap_analog = true\n");
}

// Runs the upsert as an ordinary user when the suite runs as root, for whom
// no permission bit makes a file unreadable.
bool upsert_as_unprivileged(const fs::path& path, std::string& error) {
    if (::geteuid() != 0) return upsert_game_toml_controller_bool(path, "multitap_analog", true, &error);
    // The child's error text lives in its own copy of memory, so it comes back through this pipe,
    // and success or failure comes back as the exit status.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    // The ids are dropped in a child because a root process that calls setuid cannot take root
    // back, and the rest of the suite has to keep its rights.
    const pid_t pid = ::fork();
    // The child has to leave through _exit. Returning would run the rest of the suite a second
    // time, and exit would flush stdio buffers copied from the parent.
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string child_error;
        // Group first: after setuid the process no longer has the right to change its group. If
        // either call fails, the upsert is not run and the child reports failure with an empty
        // text, which the caller's check of the message then catches.
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ok = ok && upsert_game_toml_controller_bool(path, "multitap_analog", true, &child_error);
        (void)!::write(pipe_fds[1], child_error.data(), child_error.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    char buf[512];
    // The read gives 0 only once all write ends are closed, so the parent's own end has to be
    // closed before this loop or it would never finish. Waiting comes after the loop, so a child
    // blocked on a full pipe cannot hang both sides.
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ControllerUpsertSafety, UnreadableFileIsLeftAlone) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all); // let the unprivileged child reach the file
    const fs::path path = dir / "game.toml";
    const std::string text = "[game]\nname = \"T\"\n[controller]\nmultitap_analog = false\n";
    write_file(path, text);
    fs::permissions(path, fs::perms::none);
    std::string error;
    EXPECT_FALSE(upsert_as_unprivileged(path, error));
    // Read access is given back only after the upsert has run, so that the text can be compared.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(path), text);
    // rfind with position 0 is a prefix test: the message has to begin with the path.
    EXPECT_EQ(error.rfind(path.string() + ": cannot read it", 0), 0u) << error;
    EXPECT_NE(error.find("left unchanged"), std::string::npos);
}

TEST(ControllerUpsertSafety, RefusesWhatWouldBreakTheFile) {
    struct Row {
        const char* name;
        std::string text;
        std::string key;
        std::string error_part;
    };
    // There are two kinds of refusal: a result that would not parse as TOML, and a key that cannot
    // stand bare on one line. For example, "a = 1\nb" would turn into two lines. Where controller
    // already exists as an inline table or an array of tables, a new [controller] header would
    // define the name again.
    const std::vector<Row> rows = {
        // The table ends early at a nested array line; inserting there would
        // land inside the array.
        {"array_in_body", "[controller]\nports = [\n[1, 2],\n]\n", "multitap_analog", "would not be valid TOML"},
        {"already_broken", "[controller\nmultitap_analog = true\n", "multitap_analog", "would not be valid TOML"},
        // Blanks inside the brackets are not looked for; appending a second
        // [controller] would define the table twice.
        {"spaced_header", "[ controller ]\nlock_mode = true\n", "multitap_analog", "would not be valid TOML"},
        {"array_of_tables", "[[controller]]\nx = 1\n", "multitap_analog", "would not be valid TOML"},
        {"inline_table_elsewhere", "controller = { multitap_analog = true }\n", "multitap_analog",
         "would not be valid TOML"},
        // A string left open swallows the rest of the file; no line of it is a key.
        {"unclosed_multiline_string", "[controller]\nhelp = \"\"\"\nmultitap_analog = false\n", "multitap_analog",
         "would not be valid TOML"},
        {"key_with_equals", "[controller]\n", "a = 1\nb", "is not a plain [controller] key"},
        {"empty_key", "[controller]\n", "", "is not a plain [controller] key"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const fs::path path = dir / "game.toml";
        write_file(path, r.text);
        std::string error;
        EXPECT_FALSE(upsert_game_toml_controller_bool(path, r.key, true, &error));
        EXPECT_NE(error.find(r.error_part), std::string::npos) << error;
        EXPECT_EQ(read_file(path), r.text);
    }
}

TEST(ControllerUpsertSafety, KeepsModeAndEditsThroughSymlink) {
    TempDir dir;
    write_file(dir / "real/game.toml", "[controller]\nmultitap_analog = true\n");
    // This is mode 0640. It differs from the 0644 that a new file gets under the common umask 022,
    // so a rewrite that loses the mode shows up there.
    fs::permissions(dir / "real/game.toml", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Renaming a new file over this path would replace the link with a plain file and leave the
    // target unedited. The checks on the link and on the real file rule out both.
    fs::create_symlink(dir / "real/game.toml", dir / "game.toml");
    ASSERT_TRUE(upsert_game_toml_controller_bool(dir / "game.toml", "multitap_analog", false));
    EXPECT_TRUE(fs::is_symlink(dir / "game.toml"));
    EXPECT_EQ(read_file(dir / "real/game.toml"), "[controller]\nmultitap_analog = false\n");
    EXPECT_EQ(fs::status(dir / "real/game.toml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
