// The program-set lock between real processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/stages/program_set_lock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Asks for the lock of a folder both from this test process and from a separate probe program. The
// probe function starts that helper and returns the number it prints: 1 when it got the lock, 0
// when another process holds it, -1 when the folder cannot be used. A lock taken in this process
// stays held after the call, so a probe that expects 1 has to run before it on the same folder.
const std::string kProbe = VDZ_LOCK_PROBE;

// atoi also gives 0 for text without a number, the same as "held elsewhere", so the exit status is
// checked as well.
int probe(const std::string& folder) {
    auto r = vdz_test::run_child({kProbe, folder});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return std::atoi(r.out.c_str());
}

TEST(ProgramSetLock, HeldByOneProcessAtATime) {
    vdz_test::TempDir dir;
    EXPECT_EQ(probe(dir.path().string()), 1) << "nobody holds it, and the probe's exit releases it";
    EXPECT_EQ(psx_program_set_lock_acquire(dir.path().c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / ".program-set.lock"));
    // This needs a second process: asking again from the holder gives 1, not 0.
    EXPECT_EQ(probe(dir.path().string()), 0);
    EXPECT_EQ(probe(dir.path().string() + "/"), 0) << "a trailing slash names the same file";
    // Held already: the same answer whatever folder is asked for.
    EXPECT_EQ(psx_program_set_lock_acquire("/no/such/folder"), 1);
}

TEST(ProgramSetLock, AChildLeftRunningDoesNotKeepTheLock) {
    vdz_test::TempDir dir;
    // With "spawn-child" the probe prints two numbers, its lock result and the process id of the
    // child it leaves running.
    auto holder = vdz_test::run_child({kProbe, dir.path().string(), "spawn-child"});
    ASSERT_EQ(holder.exit_status, 0) << holder.err;
    int result = 0, child = 0;
    ASSERT_EQ(std::sscanf(holder.out.c_str(), "%d\n%d", &result, &child), 2) << holder.out;
    EXPECT_EQ(result, 1);
    // kill treats zero and negative ids as process groups, so the id must be positive before it is
    // used.
    ASSERT_GT(child, 0);
    // Signal 0 delivers nothing and only tells whether the process exists. If the child had
    // already gone, the next probe would prove nothing.
    ASSERT_EQ(::kill(child, 0), 0) << "the spawned child should still run";
    EXPECT_EQ(probe(dir.path().string()), 1);
    ::kill(child, SIGKILL);
}

TEST(ProgramSetLock, UnusableFolders) {
    // These fail before the already-held answer, so they hold in any process.
    EXPECT_EQ(psx_program_set_lock_acquire(nullptr), -1);
    EXPECT_EQ(psx_program_set_lock_acquire(""), -1);
    vdz_test::TempDir dir;
    // The temporary folder itself, named with 1,181 characters.
    std::string long_folder = dir.path().string();
    while (long_folder.size() + 2 <= 1181) long_folder += "/.";
    // The loop adds two characters at a time, so the parity of the start decides the end: 21
    // characters reach 1181, while 20 stop at 1180 and need one more slash.
    if (long_folder.size() == 1180) long_folder += "/";
    ASSERT_EQ(long_folder.size(), 1181u);
    EXPECT_EQ(psx_program_set_lock_acquire(long_folder.c_str()), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the file system is not touched";

    EXPECT_EQ(probe("/no/such/folder/anywhere"), -1);
    // Permission bits do not stop root from writing, so the read-only case would not fail for that
    // user.
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_EQ(probe(dir.path().string()), -1);
        ::chmod(dir.path().c_str(), 0755);
    }
}

} // namespace
