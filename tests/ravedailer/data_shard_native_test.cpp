// A function the generator was told to memoise, run natively through the loader: the
// second call with the same arguments and inputs is replayed by the runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/data_shards.h"
#include "support/child_process.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

using namespace mips;

namespace {

constexpr uint32_t kMain = 0x80010000;
constexpr uint32_t kSum = 0x80010100;
constexpr uint32_t kTable = 0x80050000;
constexpr uint32_t kResults = 0x80050100;

enum : uint32_t { v0 = 2, a0 = 4, a1 = 5, t0 = 8, t1 = 9, t9 = 25, sp = 29, ra = 31 };

// main calls sum(table, 10) twice and keeps both results; sum adds two table bytes and a1.
std::vector<uint32_t> program() {
    std::vector<uint32_t> code = {
        addiu(sp, sp, -16), sw(ra, 12, sp),  lui(a0, 0x8005), jal(kSum),         addiu(a1, 0, 10), lui(t9, 0x8005),
        sw(v0, 0x100, t9),  lui(a0, 0x8005), jal(kSum),       addiu(a1, 0, 10),  lui(t9, 0x8005),  sw(v0, 0x104, t9),
        lw(ra, 12, sp),     nop(),           jr(ra),          addiu(sp, sp, 16),
    };
    code.resize((kSum - kMain) / 4, nop());
    for (uint32_t w : {lbu(t0, 0, a0), lbu(t1, 1, a0), nop(), addu(v0, t0, t1), jr(ra), addu(v0, v0, a1)})
        code.push_back(w);
    return code;
}

void write_exe(const std::string& path, const std::vector<uint32_t>& code) {
    std::vector<uint8_t> b(2048 + code.size() * 4, 0);
    std::memcpy(b.data(), "PS-X EXE", 8);
    auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(0x10, kMain);
    put(0x18, kMain);
    put(0x1C, (uint32_t)code.size() * 4);
    put(0x30, 0x801FFF00);
    for (size_t i = 0; i < code.size(); ++i) put(2048 + 4 * i, code[i]);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

uint64_t stat(const char* name) {
    char buf[1024];
    ds_stats_json(buf, sizeof buf);
    const std::string s(buf), key = std::string("\"") + name + "\":";
    const size_t at = s.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? 0 : std::strtoull(s.c_str() + at + key.size(), nullptr, 10);
}

TEST(DataShardNative, TheSecondEqualCallIsReplayed) {
    vdz_test::TempDir dir;
    const std::string exe_path = (dir / "memo.exe").string();
    write_exe(exe_path, program());
    const vdz_test::ChildResult gen = vdz_test::run_child(
        {"python3", "-m", "tools.ravedailer", "generate", exe_path, "--out", (dir / "cache").string(), "--game-id",
         "memo", "--include", VDZ_SOURCE_DIR, "--data-shard", "80010100"},
        {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
    ASSERT_EQ(gen.exit_status, 0) << gen.out << gen.err;

    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::data_shards_reset_for_tests();
    ASSERT_EQ(overlay_loader_init((dir / "cache").c_str(), "memo", 0), 1);
    ds_set_enabled(1);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(exe_path, &exe), "");
    psx_write_byte(kTable, 30);
    psx_write_byte(kTable + 1, 2);
    vdz_test::run_guest(&ctx, exe.entry);

    EXPECT_EQ(psx_read_word(kResults), 42u);
    EXPECT_EQ(psx_read_word(kResults + 4), 42u);
    EXPECT_EQ(stat("captures_ok"), 1u);
    EXPECT_EQ(stat("replays"), 1u);
    // The loader gave the shard files a home beside its cache.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cache" / "memo" / "datashards"));
    psx::data_shards_reset_for_tests();
}

} // namespace
