// Temporaries named for their writer's pid, and the start-up sweep that removes those of
// writers that died: real child processes stand for a live and a dead writer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "machine/core/writer_temporaries.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Returns bare names of everything directly in the directory, folders and links included. The set
// is ordered, so comparisons don't depend on the listing order.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A process that has ended and been reaped: its pid names no process now.
pid_t ended_process() {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reaping matters: until waitpid collects it, an ended child keeps its pid and would still
    // look like a process.
    return pid;
}

TEST(WriterTemporaries, NamesCarryThePidAndNeverRepeat) {
    vdz_test::TempDir dir;
    const fs::path target = dir / "state.toml";
    fs::path first, second;
    const int a = psx::open_writer_temporary(target, 0644, first);
    // The first file still exists at this point, and the same process asks for the same target, so
    // the pid alone could not keep the names apart.
    const int b = psx::open_writer_temporary(target, 0644, second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(first, second);
    const std::string stem = "state.toml.tmp." + std::to_string(::getpid()) + ".";
    // rfind with position 0 can match only at the start, so this is a prefix test. The final dot
    // in the stem keeps pid 12 from matching 123.
    EXPECT_EQ(first.filename().string().rfind(stem, 0), 0u) << first;
    EXPECT_EQ(psx::writer_temporary_pid(first.filename().string(), "state.toml"), ::getpid());
    // The two temporaries are the only entries: opening one does not create the target.
    EXPECT_EQ(names_in(dir.path()).size(), 2u);
}

TEST(WriterTemporaries, PidsAreReadFromTheirNamesOnly) {
    const struct {
        const char* name;
        const char* stem;
        pid_t pid;
    } rows[] = {
        {"state.toml.tmp.123.4", "state.toml", 123},
        {"state.toml.tmp.123", "state.toml", 123},
        {"abc.tmp.77", "", 77},
        {"overlay_captures.json.tmp.9.1", "overlay_captures.json", 9},
        {"state.toml.tmp", "state.toml", 0},
        {"state.toml.tmp.", "state.toml", 0},
        {"state.toml.tmp.0", "state.toml", 0},
        {"state.toml.tmp.012", "state.toml", 0},
        {"state.toml.tmp.12x", "state.toml", 0},
        {"state.toml.tmp.12.", "state.toml", 0},
        {"other.toml.tmp.12", "state.toml", 0},
        {"state.toml.bad", "state.toml", 0},
        {"abc.bin", "", 0},
        {".tmp.5", "", 0},
    };
    // A result of 0 means the name is not a temporary of that stem. The counter after the pid may
    // be missing, but a trailing dot, a leading zero or a stray letter rejects the whole name.
    for (const auto& r : rows) EXPECT_EQ(psx::writer_temporary_pid(r.name, r.stem), r.pid) << r.name;
}

TEST(WriterTemporaries, OnlyTheLeftoversOfEndedWritersGo) {
    vdz_test::TempDir dir;
    const pid_t live = ::fork();
    // The child waits here until it is killed and never returns into the test framework.
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t dead = ended_process();
    const std::string dead_name = "disc.tmp." + std::to_string(dead);
    // This file and the next hold 1000 + 24 bytes, the 1024 expected from the sweep.
    vdz_test::write_file(dir / dead_name, std::string(1000, 'd'));
    vdz_test::write_file(dir / ("other.tmp." + std::to_string(dead) + ".3"), std::string(24, 'e'));
    vdz_test::write_file(dir / ("disc.tmp." + std::to_string(live)), "live");
    vdz_test::write_file(dir / ("disc.tmp." + std::to_string(::getpid())), "mine");
    vdz_test::write_file(dir / "disc.bin", "published");
    // The folder and the link carry the dead pid too, so they stay because of what they are and
    // not because of their names.
    fs::create_directory(dir / ("folder.tmp." + std::to_string(dead)));
    fs::create_symlink(dir / "disc.bin", dir / ("link.tmp." + std::to_string(dead)));

    psx::TemporarySweep sweep;
    // The live child must still be running here, so it is killed only afterwards. The checks
    // follow the kill, and a failed one leaves no paused process behind.
    psx::remove_dead_writers_temporaries(dir.path(), {}, sweep);
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);

    EXPECT_EQ(sweep.files, 2u);
    EXPECT_EQ(sweep.bytes, 1024u);
    EXPECT_EQ(psx::temporary_sweep_text(sweep), "2 files, 1024 bytes");
    const std::set<std::string> left = names_in(dir.path());
    EXPECT_EQ(left.count(dead_name), 0u);
    for (const std::string& kept :
         {"disc.tmp." + std::to_string(live), "disc.tmp." + std::to_string(::getpid()), std::string("disc.bin"),
          "folder.tmp." + std::to_string(dead), "link.tmp." + std::to_string(dead)})
        EXPECT_EQ(left.count(kept), 1u) << kept;
}

TEST(WriterTemporaries, AStemKeepsOtherFilesOutOfTheSweep) {
    vdz_test::TempDir dir;
    const pid_t dead = ended_process();
    vdz_test::write_file(dir / ("state.toml.tmp." + std::to_string(dead) + ".1"), "x");
    vdz_test::write_file(dir / ("manifest.toml.tmp." + std::to_string(dead) + ".1"), "y");
    psx::TemporarySweep sweep;
    // Both writers are dead, so only the stem protects the manifest's temporary.
    psx::remove_dead_writers_temporaries(dir.path(), "state.toml", sweep);
    EXPECT_EQ(sweep.files, 1u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"manifest.toml.tmp." + std::to_string(dead) + ".1"});
}

TEST(WriterTemporaries, OlderCaptureStoreNamesCarryThePidBeforeTmp) {
    const struct {
        const char* name;
        pid_t pid;
    } rows[] = {
        {"overlay_captures.json.123.4.tmp", 123},
        {"overlay_captures.json.9.1.tmp", 9},
        {"overlay_captures.json.123.tmp", 0},   // no counter
        {"overlay_captures.json.123.0.tmp", 0}, // counters start at 1
        {"overlay_captures.json.012.4.tmp", 0}, // no leading zero
        {"overlay_captures.json.12x.4.tmp", 0},
        {"overlay_captures.json..4.tmp", 0},
        {"overlay_captures.json.123.4.tmpx", 0},
        {"overlay_captures.json.tmp", 0},
        {"overlay_captures.json.tmp.123.4", 0}, // the current form is the other parser's
        {"other.json.123.4.tmp", 0},
        {"overlay_captures.json123.4.tmp", 0},
    };
    // Unlike the current form, this one requires a counter of at least 1. A name in the current
    // form gives 0, so one file is not claimed by both parsers.
    for (const auto& r : rows)
        EXPECT_EQ(psx::older_writer_temporary_pid(r.name, "overlay_captures.json"), r.pid) << r.name;
}

TEST(WriterTemporaries, TheOlderFormGoesOnlyWhenTheSweepAsksForIt) {
    vdz_test::TempDir dir;
    const pid_t dead = ended_process();
    const std::string d = std::to_string(dead);
    const std::string older = "overlay_captures.json." + d + ".2.tmp";
    const std::string current = "overlay_captures.json.tmp." + d + ".5";
    const std::string mine = "overlay_captures.json." + std::to_string(::getpid()) + ".1.tmp";
    vdz_test::write_file(dir / older, std::string(30, 'o'));
    vdz_test::write_file(dir / current, std::string(12, 'c'));
    vdz_test::write_file(dir / mine, "mine");

    psx::TemporarySweep first;
    // With no forms argument the sweep takes the current form only: the 12-byte file goes and the
    // 30-byte one stays, although the same dead process named both.
    psx::remove_dead_writers_temporaries(dir.path(), "overlay_captures.json", first);
    EXPECT_EQ(first.files, 1u);
    EXPECT_EQ(first.bytes, 12u);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{older, mine}));

    psx::TemporarySweep second;
    psx::remove_dead_writers_temporaries(dir.path(), "overlay_captures.json", second,
                                         psx::TemporaryForms::current_and_older);
    EXPECT_EQ(second.files, 1u);
    EXPECT_EQ(second.bytes, 30u);
    // The remaining name is in the older form as well, but its pid is this process, which is
    // alive.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{mine});
}

} // namespace
