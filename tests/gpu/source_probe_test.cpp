// The device history probe: its switch, its files and their rows, and the aborts on a
// missing or unusable capture folder (in child processes of this binary).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/source_device_history.h"
#include "machine/dma/dma_diagnostics.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

// The tests switch the probe on or off through environment variables, call it at numbered returns,
// and compare the tab-separated files it leaves in the capture folder. The probe reads its switch
// once and keeps the answer, so a changed variable takes effect only after
// device_history_reset_for_tests. Aborts would take the test program down with them, so those
// cases run the probe in a child process with its own variables.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class SourceProbe : public ::testing::Test {
  protected:
    CPUState ctx{};
    vdz_test::TempDir dir;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        // Set before the reset, so the probe's next first call finds the folder. dir is a fresh
        // temporary directory, which matters because an existing history file makes the probe
        // abort.
        setenv("PSX_INPUT_ROUTE_CAPTURE_DIR", dir.path().c_str(), 1);
        psx::source_gpu::device_history_reset_for_tests();
    }
    void TearDown() override {
        // Environment variables outlive a test, and the abort tests rely on the folder variable
        // being absent. The last reset runs while dir still exists, since members are destroyed
        // after TearDown.
        unsetenv("PSX_SOURCE_DEVICE_HISTORY_PROBE");
        unsetenv("PSX_INPUT_ROUTE_CAPTURE_DIR");
        psx::source_gpu::device_history_reset_for_tests();
    }
    // The reset has to follow setenv: it discards the remembered choice, so the next probe call
    // reads the new value.
    static void probe_switch(const char* value) {
        setenv("PSX_SOURCE_DEVICE_HISTORY_PROBE", value, 1);
        psx::source_gpu::device_history_reset_for_tests();
    }
};

TEST_F(SourceProbe, OnlyExactlyOneSwitchesItOn) {
    // The match is exact, with no trimming and no prefix rule: neither "1x" nor " 1" counts as on.
    for (const char* value : {"1x", "0", "", " 1"}) {
        probe_switch(value);
        source_device_history_probe(1);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << value;
    }
    // The choice holds for the run: a later "1" does not switch it on.
    probe_switch("0");
    source_device_history_probe(1);
    // Calls setenv directly instead of probe_switch, whose reset would discard the choice that
    // this step checks.
    setenv("PSX_SOURCE_DEVICE_HISTORY_PROBE", "1", 1);
    source_device_history_probe(2);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(SourceProbe, WritesHeadersAndLeavesOutRepeatedRegisterReads) {
    // Interrupt enable 0, index 0: port 3 reads the enable register.
    cdrom_write(0x1F801800u, 1);
    // With index 1 selected, this port writes the interrupt enable register, so the reads below
    // start from a known 0.
    cdrom_write(0x1F801802u, 0);
    cdrom_write(0x1F801800u, 0);
    // Empties the traces after the setup writes, so that sequence numbers start at 0 with the
    // first read below.
    cdrom_debug_clear_trace();
    dma_debug_clear_trace();
    probe_switch("1");

    // This first call comes before any access, so it adds no CD rows; the accesses that follow are
    // written by the call for return 2.
    source_device_history_probe(1);
    cdrom_read(0x1F801803u); // seq 0
    cdrom_read(0x1F801803u); // seq 1: the same value again
    cdrom_write(0x1F801800u, 1);
    cdrom_write(0x1F801802u, 0x1F); // seq 3
    cdrom_write(0x1F801800u, 0);
    cdrom_read(0x1F801803u); // seq 5: changed
    source_device_history_probe(2);

    const auto cd = lines_of(vdz_test::read_file(dir / "cd-history.tsv"));
    // A header and three rows for six accesses. The repeated read, seq 1, is missing, and so are
    // the two index writes, seq 2 and 4. The sequence numbers keep their gaps, so a reader can
    // tell that something was left out.
    ASSERT_EQ(cd.size(), 4u);
    EXPECT_EQ(cd[0],
              "return\tseq\tcycle\tkind\taddr\tval\tpc\ti_stat\tindex\tirq_enable\tirq_flag\tpending_cmd\t"
              "pending_delay");
    // rfind with position 0 tests for a prefix: return 2, sequence 0. The cycle column after it is
    // not compared.
    EXPECT_EQ(cd[1].rfind("2\t0\t", 0), 0u) << cd[1];
    EXPECT_NE(cd[1].find("\tR\t1F801803\t00000000\t"), std::string::npos) << cd[1];
    EXPECT_EQ(cd[2].rfind("2\t3\t", 0), 0u) << cd[2];
    EXPECT_NE(cd[2].find("\tW\t1F801802\t0000001F\t"), std::string::npos) << cd[2];
    // The same register is read again, but its value has changed from 0 to 0x1F, so the row is
    // kept.
    EXPECT_EQ(cd[3].rfind("2\t5\t", 0), 0u) << cd[3];
    EXPECT_NE(cd[3].find("\tR\t1F801803\t0000001F\t"), std::string::npos) << cd[3];

    const auto spu = lines_of(vdz_test::read_file(dir / "spu-boundary.tsv"));
    // One row for every probe call, whether or not anything changed: the header plus returns 1 and
    // 2.
    ASSERT_EQ(spu.size(), 3u);
    EXPECT_EQ(spu[0], "return\tctrl\tcapture_pos\tirq_flag");
    EXPECT_EQ(spu[1].rfind("1\t", 0), 0u);
    EXPECT_EQ(spu[2].rfind("2\t", 0), 0u);

    const auto dma = lines_of(vdz_test::read_file(dir / "dma-history.tsv"));
    // No DMA ran, so the file holds its header alone.
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(dma[0],
              "return\tseq\tcycle\tkind\tchannel\twords\taddr\tval\tmask\tmadr\tbcr\tchcr\tdpcr\tdicr_before\t"
              "dicr_after\ti_stat_before\ti_stat_after\tfunc\tstore_pc");
}

// ---- Aborts ------------------------------------------------------------------------------

TEST(SourceProbeChild, DISABLED_Probe) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    // With the probe switched off this returns and the child exits with 0; an abort ends the child
    // inside the call.
    source_device_history_probe(1);
}

// Each entry of env is one NAME=value setting for the child; the variables of the parent process
// are not touched.
vdz_test::ChildResult probe_in_child(const std::vector<std::string>& env) {
    return vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=SourceProbeChild.DISABLED_Probe"}, env);
}

TEST(SourceProbeAbort, AnExistingHistoryFileAborts) {
    vdz_test::TempDir dir;
    vdz_test::write_file(dir / "cd-history.tsv", "earlier run\n");
    const auto r =
        probe_in_child({"PSX_SOURCE_DEVICE_HISTORY_PROBE=1", "PSX_INPUT_ROUTE_CAPTURE_DIR=" + dir.path().string()});
    EXPECT_EQ(r.exit_status, -1); // abort, not an exit
    // The earlier run's file must survive the abort: the probe may neither truncate it nor append
    // to it.
    EXPECT_EQ(vdz_test::read_file(dir / "cd-history.tsv"), "earlier run\n");
}

TEST(SourceProbeAbort, AMissingOrUnusableFolderAborts) {
    vdz_test::TempDir dir;
    // Switched on with no folder variable at all.
    EXPECT_EQ(probe_in_child({"PSX_SOURCE_DEVICE_HISTORY_PROBE=1"}).exit_status, -1);
    EXPECT_EQ(probe_in_child(
                  {"PSX_SOURCE_DEVICE_HISTORY_PROBE=1", "PSX_INPUT_ROUTE_CAPTURE_DIR=" + (dir / "missing").string()})
                  .exit_status,
              -1);
    // A name of 4096 characters is beyond what Linux accepts for a path, so this covers a folder
    // that cannot even be looked up, unlike the missing one above.
    const std::string long_dir = dir.path().string() + "/" + std::string(4096, 'd');
    EXPECT_EQ(
        probe_in_child({"PSX_SOURCE_DEVICE_HISTORY_PROBE=1", "PSX_INPUT_ROUTE_CAPTURE_DIR=" + long_dir}).exit_status,
        -1);
    // Off: nothing to abort for.
    EXPECT_EQ(probe_in_child({"PSX_SOURCE_DEVICE_HISTORY_PROBE=0"}).exit_status, 0);
}

} // namespace
