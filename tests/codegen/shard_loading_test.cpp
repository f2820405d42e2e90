#include <string>

#include "codegen/loader/overlay_loader.h"
#include "gpu/source/source_gpu_runtime.h"
#include "loader_fixture.h"
#include "machine/cpu/dispatch/dispatch_state.h"

using namespace loader_test;

namespace {

TEST_F(LoaderTest, PairIdMustMatchBetweenLibraryAndManifest) {
    struct {
        const char* name;
        const char* fixture;
        std::string pair_line;
        bool loads;
    } cases[] = {
        {"P record, no export", VDZ_SHARD_FIXTURE, "P 1122334455667788\n", false},
        {"export, no P record", VDZ_SHARD_FIXTURE_PAIR, "", false},
        {"export differs", VDZ_SHARD_FIXTURE_PAIR, "P 1122334455667789\n", false},
        {"both agree", VDZ_SHARD_FIXTURE_PAIR, "P 1122334455667788\n", true},
        {"neither", VDZ_SHARD_FIXTURE, "", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx::overlay_loader_reset_for_tests();
        fs::path so = publish(tier(), c.fixture, "80100000_0000000" + std::to_string(++n), c.pair_line + record(kLeaf));
        init();
        int r = overlay_loader_load_library(so.c_str());
        EXPECT_EQ(r > 0, c.loads) << overlay_loader_last_msg();
        if (!c.loads) {
            EXPECT_NE(std::string(overlay_loader_last_msg()).find("DLL/manifest pair mismatch in"), std::string::npos);
            EXPECT_TRUE(fs::exists(so));
        }
        fs::remove(so);
    }
}

TEST_F(LoaderTest, IdenticalPairUnderAnotherPathIsAnAlias) {
    const std::string man = "P 1122334455667788\n" + record(kLeaf) + record(kSelfMod);
    fs::path a = publish(tier(), VDZ_SHARD_FIXTURE_PAIR, "80100000_00000011", man);
    fs::path b = publish(tier(), VDZ_SHARD_FIXTURE_PAIR, "80100000_00000012", man);
    init();
    EXPECT_EQ(overlay_loader_load_library(a.c_str()), 2);
    EXPECT_EQ(overlay_loader_load_library(b.c_str()), -1);
    EXPECT_EQ(overlay_loader_candidate_total(), 2);
    EXPECT_EQ(overlay_loader_pair_aliases(), 1u);
}

TEST_F(LoaderTest, LoadRefusalsKeepFilesAndLeaveCandidatesAlone) {
    struct {
        const char* name;
        const char* fixture;
        std::string manifest;
        const char* message;
    } cases[] = {
        {"wrong ABI", VDZ_SHARD_FIXTURE_BADABI, record(kLeaf), "ABI/flavor mismatch: dll=0x24 runtime=0x25"},
        {"missing export", VDZ_SHARD_FIXTURE, record(kLeaf) + record(0x80100300u),
         "missing func_80100300 -- rejecting whole DLL"},
        {"no manifest records", VDZ_SHARD_FIXTURE, "# empty\n", "no/empty manifest"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path so = publish(tmp.path() / "gcc", c.fixture, "80100000_0000002" + std::to_string(++n), c.manifest);
        init();
        EXPECT_EQ(overlay_loader_load_library(so.c_str()), 0);
        EXPECT_NE(std::string(overlay_loader_last_msg()).find(c.message), std::string::npos)
            << overlay_loader_last_msg();
        EXPECT_TRUE(fs::exists(so));
        EXPECT_EQ(overlay_loader_candidate_total(), 0);
    }
}

TEST_F(LoaderTest, CallbackTableServesCompiledCode) {
    const OverlayHostCallbacks* cb = overlay_loader_callbacks();
    EXPECT_EQ(cb->slot[OHC_DISPATCH_CALL], reinterpret_cast<void*>(&overlay_dispatch_call_probed));
    EXPECT_EQ(cb->slot[OHC_CHECK_INTERRUPTS], reinterpret_cast<void*>(&overlay_ci_wrapper));
    EXPECT_EQ(cb->slot[OHC_CHECK_INTERRUPTS_AT], reinterpret_cast<void*>(&overlay_ci_at_wrapper));
    EXPECT_EQ(cb->slot[OHC_CPU_CHARGE], reinterpret_cast<void*>(&overlay_cpu_charge));
    EXPECT_EQ(cb->slot[OHC_NATIVE_BAD_ENTRY], reinterpret_cast<void*>(&psx_native_bad_entry));
    EXPECT_EQ(cb->slot[OHC_RESERVED_7], nullptr);
    EXPECT_NE(cb->slot[OHC_CALL_BAIL_WORD], nullptr);
    EXPECT_NE(cb->slot[OHC_GAME_BREAK], nullptr);
    EXPECT_EQ(cb->slot[OHC_SOURCE_GPU_LATCH_BLTZ], reinterpret_cast<void*>(&source_gpu_runtime_latch_bltz));
}

TEST_F(LoaderTest, StaleAtLoadBecomesValidOnceRamMatches) {
    fs::path so = publish(tier(), VDZ_SHARD_FIXTURE, "80100000_00000031", record(kLeaf));
    init();
    ASSERT_EQ(overlay_loader_load_library(so.c_str()), 1);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 0);
    for (size_t i = 0; i < guest_body().size(); ++i) psx_write_word(kLeaf + 4 * (uint32_t)i, guest_body()[i]);
    EXPECT_EQ(overlay_loader_dispatch(&ctx, kLeaf), 1);
    EXPECT_EQ(ctx.gpr[8], 1u);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
}

TEST_F(LoaderTest, ResidentShardsLoadAtStartUp) {
    fs::path dir = tier();
    publish(dir, VDZ_SHARD_FIXTURE, "80100000_00000041", record(kLeaf));
    vdz_test::write_file(dir / "80100000_00000041.resident", "vavadadiz bios resident shard v1\n");
    place_guest_body(kLeaf);
    init();
    EXPECT_EQ(overlay_loader_loaded_libraries(), 1);
    EXPECT_STREQ(overlay_loader_last_msg(), "preloaded 1 exact-guarded BIOS resident shard(s), 1 candidates");
}

} // namespace
