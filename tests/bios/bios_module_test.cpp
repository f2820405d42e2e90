// Native BIOS modules: identification, the cache path, loading and its refusals, and the
// builder run (fake builders for its command and output, the real one over the staged
// overlay toolchain for a variant of OpenBIOS no backend exists for).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "codegen/bios/bios_module.h"
#include "codegen/bios/known_bios.h"
#include "codegen/bios/openbios_backend.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/core/checksums.h"
#include "machine/kernel/scheduler.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/guest_tty.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kVariantStem = "OBVARIANT";

std::vector<std::pair<std::string, float>> g_progress;

void record_progress(void*, const char* text, float fraction) { g_progress.emplace_back(text, fraction); }

uint32_t variant_crc() {
    const std::vector<uint8_t> img = vdz_test::read_bytes(VDZ_OPENBIOS_VARIANT_BIN);
    return crc32_compute(img.data(), img.size());
}

std::string cache_path(const fs::path& root, const char* stem, uint32_t crc) {
    char buf[2048];
    EXPECT_EQ(psx_bios_module_cache_path(root.c_str(), stem, crc, buf, sizeof buf), 1);
    return buf;
}

class BiosModule : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::bios_registry_reset_for_tests(true);
        psx::bios_module_clear_test_images();
        psx::bios_module_add_known_image_for_tests(kVariantStem, "OpenBIOS variant", variant_crc());
        psx_bios_module_set_progress(record_progress, nullptr);
        g_progress.clear();
    }
    void TearDown() override {
        psx_bios_module_set_progress(nullptr, nullptr);
        psx::bios_module_clear_test_images();
        psx::autocompile_toolchain_reset_for_tests();
        vdz_test::activate_test_bios_backend();
    }

    // root/overlay_toolchain as the build stages it.
    fs::path stage_toolchain(const fs::path& root) {
        const fs::path tc = root / "overlay_toolchain";
        fs::create_directories(root);
        fs::copy(VDZ_OVERLAY_TOOLCHAIN, tc, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return tc;
    }

    // A builder that records its arguments (one a line in args.txt beside it) and runs body.
    void fake_builder(const fs::path& tc, const std::string& body) {
        vdz_test::write_file(tc / "bios_module_build.py",
                             "import os, sys\n"
                             "here = os.path.dirname(os.path.abspath(__file__))\n"
                             "with open(os.path.join(here, 'args.txt'), 'w') as f:\n"
                             "    f.write('\\n'.join(sys.argv[1:]))\n" +
                                 body + "\n");
    }

    fs::path variant_copy(const fs::path& dir) {
        fs::create_directories(dir);
        const fs::path p = dir / "my bios.bin";
        fs::copy_file(VDZ_OPENBIOS_VARIANT_BIN, p);
        return p;
    }

    const PsxBiosBackend* acquire(const fs::path& bios, const fs::path& root, int build = 1) {
        msg[0] = 0;
        return psx_bios_module_acquire(bios.c_str(), root.c_str(), build, msg, sizeof msg);
    }

    vdz_test::TempDir dir;
    char msg[512];
};

TEST_F(BiosModule, CachePathFollowsTheLayoutAndRefusesLongRoots) {
    char buf[2048];
    ASSERT_EQ(psx_bios_module_cache_path("R", "SCPH1001", 0x37157331u, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "R/cache/bios/linux-x86_64/bm2_976cef21_f0/SCPH1001_37157331.so");
    const std::string root(1400, 'r');
    EXPECT_EQ(psx_bios_module_cache_path(root.c_str(), "SCPH1001", 0x37157331u, buf, sizeof buf), 0);
    EXPECT_EQ(psx_bios_module_cache_path("R", "SCPH1001", 0x37157331u, buf, 20), 0) << "buffer too small";

    const fs::path bios = variant_copy(dir / "b");
    EXPECT_EQ(acquire(bios, dir / root), nullptr);
    EXPECT_STREQ(msg, "cache path too long");
}

TEST_F(BiosModule, KnownIdsAreTheRetailImagesAt512KiB) {
    EXPECT_STREQ(psx_bios_module_known_id(0x37157331u, 0x80000), "SCPH-1001");
    for (const PsxKnownBiosImage& k : psx_known_bios_images)
        EXPECT_STREQ(psx_bios_module_known_id(k.crc32, 0x80000), k.display_name);
    EXPECT_EQ(psx_bios_module_known_id(0x37157331u, 0x80001), nullptr);
    EXPECT_EQ(psx_bios_module_known_id(0x01020304u, 0x80000), nullptr);
}

TEST_F(BiosModule, UnusableImagesAreRefusedBeforeAnyProbe) {
    const fs::path root = dir / "no toolchain here";
    struct Case {
        const char* name;
        size_t size;
        const char* message;
    };
    const Case cases[] = {
        {"empty.bin", 0, "cannot read the BIOS file"},
        {"huge.bin", 0x800001, "cannot read the BIOS file"},
        {"zeros.bin", 0x80000, "no shipped profile matches this image (size/CRC)"},
        {"short.bin", 0x7FFFF, "no shipped profile matches this image (size/CRC)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdz_test::write_bytes(dir / c.name, std::vector<uint8_t>(c.size, 0));
        EXPECT_EQ(acquire(dir / c.name, root), nullptr);
        EXPECT_STREQ(msg, c.message);
        EXPECT_STREQ(psx_bios_module_last_message(), c.message);
    }
    EXPECT_EQ(acquire(dir / "missing.bin", root), nullptr);
    EXPECT_STREQ(msg, "cannot read the BIOS file");
    EXPECT_EQ(acquire(dir.path(), root), nullptr) << "a folder";
    EXPECT_STREQ(msg, "cannot read the BIOS file");
    EXPECT_FALSE(fs::exists(root)) << "nothing was created for a refused image";
}

TEST_F(BiosModule, WithoutABundledBackendNothingIsAcquired) {
    psx::bios_registry_reset_for_tests(false);
    EXPECT_EQ(acquire(variant_copy(dir / "b"), dir.path()), nullptr);
    EXPECT_STREQ(msg, "no bundled backend (setup host)");
    EXPECT_EQ(psx_bios_module_supported(dir.path().c_str()), 0);
}

TEST_F(BiosModule, NotBuiltYetAndNoToolchainAreTold) {
    const fs::path bios = variant_copy(dir / "b");
    EXPECT_EQ(acquire(bios, dir / "root", 0), nullptr);
    EXPECT_STREQ(msg, "not built yet");
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), (dir / "root").c_str()), 0);
    EXPECT_EQ(acquire(bios, dir / "root", 1), nullptr);
    EXPECT_STREQ(msg, "no overlay toolchain beside the executable (or no compiler)");
}

struct LoadRefusal {
    const char* name;
    const char* path;
    const char* message;
};

TEST_F(BiosModule, LoadRefusesBrokenModulesAndClosesThem) {
    const LoadRefusal cases[] = {
        {"abi3", VDZ_FAKE_MODULE_ABI3, "ABI tag 00000003 != host 00000002"},
        {"no_dispatch_call", VDZ_FAKE_MODULE_NO_CALL, "module descriptor incomplete"},
        {"init_refuses", VDZ_FAKE_MODULE_REFUSES, "module init refused the callback tables"},
        {"no_backend_export", VDZ_FAKE_MODULE_NO_BACKEND, "not a BIOS module (exports missing)"},
    };
    const int before = psx_bios_registry_seeded_count();
    for (const LoadRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        char m[256] = "";
        EXPECT_EQ(psx_bios_module_load(c.path, m, sizeof m), nullptr);
        EXPECT_STREQ(m, c.message);
        EXPECT_EQ(dlopen(c.path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was closed";
    }
    EXPECT_EQ(psx_bios_registry_seeded_count(), before) << "nothing registered";
}

TEST_F(BiosModule, LoadTakesOnlyRegularFiles) {
    char m[256] = "";
    EXPECT_EQ(psx_bios_module_load((dir / "none.so").c_str(), m, sizeof m), nullptr);
    EXPECT_STREQ(m, "module file missing");
    fs::create_symlink(VDZ_FAKE_MODULE_ABI3, dir / "link.so");
    EXPECT_EQ(psx_bios_module_load((dir / "link.so").c_str(), m, sizeof m), nullptr);
    EXPECT_STREQ(m, "module file missing") << "a link is never loaded";
    vdz_test::write_file(dir / "text.so", "not a library\n");
    EXPECT_EQ(psx_bios_module_load((dir / "text.so").c_str(), m, sizeof m), nullptr);
    EXPECT_NE(std::string(m).find("text.so"), std::string::npos) << m << ": the loader's own error";
}

TEST_F(BiosModule, BuilderGetsTheCommandInOrderAndItsFailureIsTold) {
    const fs::path root = dir / "root";
    const fs::path tc = stage_toolchain(root);
    fake_builder(tc, "sys.exit(3)");
    const fs::path bios = variant_copy(dir / "b");
    testing::internal::CaptureStdout();
    EXPECT_EQ(acquire(bios, root), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(msg, "bios_module_build.py exited 3 (see log above)");
    const std::string module = cache_path(root, kVariantStem, variant_crc());
    const std::string gcc =
        vdz_test::read_file(tc / "compiler.txt").substr(0, vdz_test::read_file(tc / "compiler.txt").find('\n'));
    const std::string want = std::string("--dump\n") + bios.string() + "\n--toolchain\n" + tc.string() + "\n--stem\n" +
                             kVariantStem + "\n--out\n" + module + "\n--flavor\n0\n--arch-abi\nlinux-x86_64\n" +
                             "--compiler\ngcc\n--gcc\n" + gcc;
    EXPECT_EQ(vdz_test::read_file(tc / "args.txt"), want);
    // The line as the Part prints it, paths quoted.
    EXPECT_NE(
        out.find("\"" + (tc / "python/bin/python3").string() + "\" \"" + (tc / "bios_module_build.py").string() +
                 "\" --dump \"" + bios.string() + "\" --toolchain \"" + tc.string() + "\" --stem OBVARIANT --out \"" +
                 module + "\" --flavor 0 --arch-abi linux-x86_64 --compiler gcc --gcc \"" + gcc + "\""),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("psx_bios_module: building OBVARIANT backend from " + bios.string() +
                       " with gcc (one-time; this can take a while)"),
              std::string::npos);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress[0].first, "Starting the BIOS build\xE2\x80\xA6");
    EXPECT_FLOAT_EQ(g_progress[0].second, 0.02f);
}

TEST_F(BiosModule, ABuilderThatLiesAboutSuccessIsCaught) {
    const fs::path root = dir / "root";
    fake_builder(stage_toolchain(root), "sys.exit(0)");
    EXPECT_EQ(acquire(variant_copy(dir / "b"), root), nullptr);
    EXPECT_STREQ(msg, "builder reported success but wrote no module");
}

TEST_F(BiosModule, ABuilderKilledByASignalExitsMinusOne) {
    const fs::path root = dir / "root";
    fake_builder(stage_toolchain(root), "import signal\nos.kill(os.getpid(), signal.SIGKILL)");
    EXPECT_EQ(acquire(variant_copy(dir / "b"), root), nullptr);
    EXPECT_STREQ(msg, "bios_module_build.py exited -1 (see log above)");
}

TEST_F(BiosModule, BuilderLinesBecomeProgressByPrefix) {
    const fs::path root = dir / "root";
    const std::string long_line(250, 'z');
    fake_builder(stage_toolchain(root),
                 "print('dump: image read')\n"
                 "print('   emit: 12 functions')\n"
                 "print('')\n"
                 "print('warning: opcode 0x2F at 80001000')\n"
                 "print('compile: gcc')\n"
                 "print('" +
                     long_line +
                     "\\r')\n"
                     "print('self-check: ok')\n"
                     "print('PSX_BIOS_MODULE_PUBLISHED x')\n"
                     "sys.exit(3)");
    EXPECT_EQ(acquire(variant_copy(dir / "b"), root), nullptr);
    const std::vector<std::pair<std::string, float>> want = {
        {"Starting the BIOS build\xE2\x80\xA6", 0.02f},
        {"dump: image read", 0.05f},
        {"Ravedailing your BIOS image\xE2\x80\xA6", 0.15f},
        {"Compiling the BIOS backend (this is the long step)\xE2\x80\xA6", 0.3f},
        {std::string(199, 'z'), -1.0f},
        {"Checking the built backend\xE2\x80\xA6", 0.9f},
        {"BIOS backend ready.", 1.0f},
    };
    EXPECT_EQ(g_progress, want);
}

TEST_F(BiosModule, WithoutCompilerTxtOrACompilerOnPathTccIsChosen) {
    const fs::path root = dir / "root";
    const fs::path tc = stage_toolchain(root);
    fs::remove(tc / "compiler.txt");
    fs::create_directories(tc / "tcc");
    vdz_test::write_file(tc / "tcc/tcc", "");
    fake_builder(tc, "sys.exit(3)");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir / "empty bin");
    setenv("PATH", (dir / "empty bin").c_str(), 1);
    psx::autocompile_toolchain_reset_for_tests();
    EXPECT_FALSE(autocompile_toolchain_available());
    EXPECT_EQ(acquire(variant_copy(dir / "b"), root), nullptr);
    setenv("PATH", saved.c_str(), 1);
    psx::autocompile_toolchain_reset_for_tests();
    const std::string args = vdz_test::read_file(tc / "args.txt");
    EXPECT_NE(args.find("--compiler\ntcc\n--tcc\n" + (tc / "tcc/tcc").string()), std::string::npos) << args;
    EXPECT_EQ(args.find("--gcc"), std::string::npos);
}

// A machine booting the sideloaded test program through the given backend with the image in ROM.
void boot_sideloaded(const PsxBiosBackend* b, const std::vector<uint8_t>& rom, CPUState* ctx) {
    psx::syscalls_reset_for_tests();
    psx::scheduler_reset_for_tests();
    vdz_test::reset_machine(ctx);
    memory_set_sr_ptr(&ctx->cop0[PSX_COP0_SR]);
    psx_guest_tty_reset();
    ASSERT_TRUE(psx::memory_load_bios_bytes(rom.data(), rom.size()));
    ASSERT_EQ(psx_bios_activate(b), 1);
    const std::vector<uint8_t> exe = vdz_test::read_bytes(std::string(VDZ_GUEST_DIR) + "/bios_boot.exe");
    ASSERT_EQ(psx::openbios::sideload_exe(exe.data(), exe.size()), "");
    ctx->pc = 0xBFC00000u;
    ctx->cop0[PSX_COP0_SR] = 0x00400000u;
    psx_scheduler_run(ctx);
}

std::string tty_text() {
    std::vector<char> buf(1 << 16);
    uint64_t total = 0;
    return std::string(buf.data(), psx_guest_tty_snapshot(buf.data(), buf.size(), &total));
}

// The real builder over the staged toolchain, with every shell-special character in the
// paths it is handed.
TEST_F(BiosModule, AVariantIsBuiltLoadedAndBootsFromAHostilePath) {
    const fs::path cwd = dir / "cwd";
    fs::create_directories(cwd);
    vdz_test::ScopedCwd in(cwd);
    const fs::path root = dir / "root with space \"quote\" $(touch x) `touch y`";
    stage_toolchain(root);
    const fs::path bios = variant_copy(dir / "bios $(touch x) \"q\" `touch y`");

    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(bios, root);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << msg << "\n" << out;
    EXPECT_EQ(b->image->crc32, variant_crc());
    EXPECT_EQ(b->image->bundled, 0u);
    EXPECT_STREQ(b->image->image_id, kVariantStem);
    EXPECT_EQ(psx_bios_find(kVariantStem), b) << "registered";

    std::vector<std::pair<std::string, float>> fixed;
    for (const auto& p : g_progress)
        if (p.second >= 0 && p.first.rfind("dump:", 0) != 0) fixed.push_back(p);
    const std::vector<std::pair<std::string, float>> want = {
        {"Starting the BIOS build\xE2\x80\xA6", 0.02f},
        {"Ravedailing your BIOS image\xE2\x80\xA6", 0.15f},
        {"Compiling the BIOS backend (this is the long step)\xE2\x80\xA6", 0.3f},
        {"Checking the built backend\xE2\x80\xA6", 0.9f},
        {"BIOS backend ready.", 1.0f},
    };
    EXPECT_EQ(fixed, want);
    for (const fs::path& d : {cwd, root, dir.path(), bios.parent_path()})
        for (const char* stray : {"x", "y"}) EXPECT_FALSE(fs::exists(d / stray)) << d / stray;

    // The second acquisition finds the registered backend and leaves the cache alone.
    const std::string module = cache_path(root, kVariantStem, variant_crc());
    ASSERT_TRUE(fs::is_regular_file(module));
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 1);
    fs::remove(module);
    EXPECT_EQ(acquire(bios, root), b);
    EXPECT_FALSE(fs::exists(module));

    CPUState ctx{};
    boot_sideloaded(b, vdz_test::read_bytes(VDZ_OPENBIOS_VARIANT_BIN), &ctx);
    EXPECT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty_text();
    EXPECT_EQ(tty_text().rfind("OpenBIOS for vavadadiz, kernel 1 (variant)\nopenbios: shell\n", 0), 0u) << tty_text();
}

// With no gcc on PATH and no compiler.txt, the toolchain's tcc builds the module.
TEST_F(BiosModule, AVariantBuiltWithTccLoadsAndBoots) {
    if (!fs::exists("/usr/bin/tcc")) GTEST_SKIP() << "Debian's tcc is not installed";
    const fs::path root = dir / "root";
    const fs::path tc = stage_toolchain(root);
    fs::remove(tc / "compiler.txt");
    fs::create_directories(tc / "tcc");
    fs::create_symlink("/usr/bin/tcc", tc / "tcc/tcc");
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir / "empty bin");
    setenv("PATH", (dir / "empty bin").c_str(), 1);
    psx::autocompile_toolchain_reset_for_tests();
    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(variant_copy(dir / "b"), root);
    const std::string out = testing::internal::GetCapturedStdout();
    setenv("PATH", saved.c_str(), 1);
    ASSERT_NE(b, nullptr) << msg << "\n" << out;
    EXPECT_NE(out.find("with tcc (one-time"), std::string::npos) << out;
    EXPECT_EQ(b->image->crc32, variant_crc());
    CPUState ctx{};
    boot_sideloaded(b, vdz_test::read_bytes(VDZ_OPENBIOS_VARIANT_BIN), &ctx);
    EXPECT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC) << tty_text();
}

TEST_F(BiosModule, ACachedModuleOfAnotherAbiIsDeletedAndRebuilt) {
    const fs::path root = dir / "root";
    stage_toolchain(root);
    const fs::path bios = variant_copy(dir / "b");
    const std::string module = cache_path(root, kVariantStem, variant_crc());
    fs::create_directories(fs::path(module).parent_path());
    fs::copy_file(VDZ_FAKE_MODULE_ABI3, module);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 1);
    testing::internal::CaptureStdout();
    const PsxBiosBackend* b = acquire(bios, root);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << msg << "\n" << out;
    EXPECT_NE(out.find("psx_bios_module: cached module " + module +
                       " rejected: ABI tag 00000003 != host 00000002 (rebuilding)"),
              std::string::npos)
        << out;
    EXPECT_EQ(b->image->crc32, variant_crc());
    EXPECT_TRUE(fs::is_regular_file(module));
    EXPECT_NE(fs::file_size(module), fs::file_size(VDZ_FAKE_MODULE_ABI3)) << "the rebuilt module replaced it";
    EXPECT_NE(std::string(psx_bios_module_last_message()).find("loaded " + module), std::string::npos);
}

TEST(BiosModuleBuilder, RefusesAnImageOfTheWrongSizeAndAStemWithoutProfile) {
    vdz_test::TempDir dir;
    const fs::path out = dir / "m.so";
    vdz_test::write_bytes(dir / "small.bin", std::vector<uint8_t>(1000, 0));
    const struct {
        std::vector<std::string> argv;
        const char* message;
    } cases[] = {
        {{(dir / "small.bin").string(), "OBVARIANT"}, "is 1000 bytes, not 524288"},
        {{VDZ_OPENBIOS_VARIANT_BIN, "SCPH9999"}, "no BIOS profile for SCPH9999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const vdz_test::ChildResult r =
            vdz_test::run_child({VDZ_PYTHON, VDZ_OVERLAY_TOOLCHAIN "/bios_module_build.py", "--dump", c.argv[0],
                                 "--toolchain", VDZ_OVERLAY_TOOLCHAIN, "--stem", c.argv[1], "--out", out.string()});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
