// The two build tiers with real shards: one guest program translated by the generator and
// built by gcc and by tcc into the same cache. The loader must take the gcc build whenever
// both are there, and a tcc build alone must run the program as the interpreter does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/overlay_loader.h"
#include "guest_programs.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/codegen.h"
#include "support/child_process.h"
#include "support/shard_files.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kGame = "tier-test";
// Calls, loops and loads: enough functions that a wrong pick would show in the loaded set.
constexpr const char* kProgram = "crc_O2";

const GuestProgramInfo& program() {
    for (size_t i = 0; i < kGuestProgramCount; ++i)
        if (std::strcmp(kGuestPrograms[i].name, kProgram) == 0) return kGuestPrograms[i];
    ADD_FAILURE() << kProgram << " is not in the guest table";
    return kGuestPrograms[0];
}

bool tcc_installed() {
    return vdz_test::run_child({"sh", "-c", "command -v tcc"}).exit_status == 0;
}

uint64_t native_entries() {
    uint64_t n = 0;
    overlay_loader_get_counters(nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr);
    return n;
}

// The one shard the generator wrote under a tier of root.
fs::path shard_in(const fs::path& root, const char* tier) {
    const std::vector<fs::path> found = vdz_test::shard_libraries(root, kGame, tier);
    EXPECT_EQ(found.size(), 1u) << root / kGame / tier;
    return found.empty() ? fs::path() : found[0];
}

bool library_loaded(const fs::path& so) {
    void* h = dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

class BuildTiers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tcc_installed()) GTEST_SKIP() << "no tcc on PATH: the tcc tier is not exercised";
        for (const char* compiler : {"gcc", "tcc"}) {
            const vdz_test::ChildResult gen = vdz_test::run_child(
                {"python3", "-m", "tools.ravedailer", "generate", program().exe_path, "--out", root().string(),
                 "--game-id", kGame, "--include", VDZ_SOURCE_DIR, "--compiler", compiler},
                {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
            ASSERT_EQ(gen.exit_status, 0) << compiler << ":\n" << gen.out << gen.err;
        }
        gcc_ = shard_in(root(), "gcc");
        tcc_ = shard_in(root(), "tcc");
        ASSERT_FALSE(gcc_.empty() || tcc_.empty());
    }
    void TearDown() override { psx::overlay_loader_reset_for_tests(); }

    fs::path root() const { return tmp_.path() / "cache"; }

    // Runs the program with the loader fresh on the cache; the program's own result must come
    // out, with compiled code having run.
    CPUState run(bool explicit_loads = false) {
        psx::overlay_loader_reset_for_tests();
        EXPECT_EQ(overlay_loader_init(root().c_str(), kGame, 0), 1);
        if (explicit_loads) {
            // The tcc build first: the gcc one must still head the chain.
            EXPECT_GT(overlay_loader_load_library(tcc_.c_str()), 0) << overlay_loader_last_msg();
            EXPECT_GT(overlay_loader_load_library(gcc_.c_str()), 0) << overlay_loader_last_msg();
        }
        CPUState ctx;
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe exe;
        EXPECT_EQ(vdz_test::load_psx_exe(program().exe_path, &exe), "");
        entry_ = exe.entry;
        const uint64_t before = native_entries();
        vdz_test::run_guest(&ctx, exe.entry);
        EXPECT_GT(native_entries(), before) << "no guest function ran natively";
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC) << "the program did not finish";
        uint32_t out[GUEST_OUT_COUNT] = {};
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), vdz_guest_reference_result(program(), out));
        for (uint32_t i = 0; i < GUEST_OUT_COUNT; ++i)
            EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 8 + 4 * i), out[i]) << "extra output " << i;
        return ctx;
    }

    vdz_test::TempDir tmp_;
    fs::path gcc_, tcc_;
    uint32_t entry_ = 0;
};

TEST_F(BuildTiers, WithBothBuildsInTheCacheTheLoaderLoadsAndRunsTheGccOne) {
    run();
    EXPECT_TRUE(library_loaded(gcc_));
    EXPECT_FALSE(library_loaded(tcc_));
}

TEST_F(BuildTiers, TheTccBuildAloneRunsTheProgram) {
    fs::remove_all(root() / kGame / "gcc");
    run();
    EXPECT_TRUE(library_loaded(tcc_));
}

TEST_F(BuildTiers, BothLoadedTheGccCandidateHeadsTheChainOfTheEntry) {
    run(true);
    // The candidates of the entry, head first; "dll" is the library's load order (tcc 0, gcc 1).
    char json[4096];
    ASSERT_GT(overlay_loader_dump_candidates_at(entry_, json, sizeof json), 0);
    std::smatch m;
    const std::string text = json;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\"dll\":(-?[0-9]+)"))) << text;
    EXPECT_EQ(m[1].str(), "1") << text;
    EXPECT_NE(text.find("\"dll\":0"), std::string::npos) << "the tcc candidate is behind it: " << text;
}

} // namespace
