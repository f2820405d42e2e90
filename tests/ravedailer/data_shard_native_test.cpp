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

// The same with word loads of the table, and main changes the first word between the calls:
// the second call must not be replayed from the first one's inputs.
std::vector<uint32_t> program_words() {
    std::vector<uint32_t> code = {
        addiu(sp, sp, -16), sw(ra, 12, sp), lui(a0, 0x8005), jal(kSum),       addiu(a1, 0, 10),
        lui(t9, 0x8005),    sw(v0, 0x100, t9), addiu(t0, 0, 5), sw(t0, 0, t9), lui(a0, 0x8005),
        jal(kSum),          addiu(a1, 0, 10), lui(t9, 0x8005), sw(v0, 0x104, t9), lw(ra, 12, sp),
        nop(),              jr(ra),          addiu(sp, sp, 16),
    };
    code.resize((kSum - kMain) / 4, nop());
    for (uint32_t w : {lw(t0, 0, a0), lw(t1, 4, a0), nop(), addu(v0, t0, t1), jr(ra), addu(v0, v0, a1)})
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

// Generates the program with sum memoised, runs it natively with the table's first two words
// (or bytes) set, and gives the two results.
struct MemoRun {
    uint32_t first, second;
    uint64_t captures, replays;
    bool shard_home;
};

MemoRun run_memoised(const std::vector<uint32_t>& code, bool words) {
    vdz_test::TempDir dir;
    const std::string exe_path = (dir / "memo.exe").string();
    write_exe(exe_path, code);
    const vdz_test::ChildResult gen = vdz_test::run_child(
        {"python3", "-m", "tools.ravedailer", "generate", exe_path, "--out", (dir / "cache").string(), "--game-id",
         "memo", "--include", VDZ_SOURCE_DIR, "--data-shard", "80010100"},
        {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
    EXPECT_EQ(gen.exit_status, 0) << gen.out << gen.err;
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::data_shards_reset_for_tests();
    EXPECT_EQ(overlay_loader_init((dir / "cache").c_str(), "memo", 0), 1);
    ds_set_enabled(1);
    vdz_test::LoadedExe exe;
    EXPECT_EQ(vdz_test::load_psx_exe(exe_path, &exe), "");
    if (words) {
        psx_write_word(kTable, 30);
        psx_write_word(kTable + 4, 2);
    } else {
        psx_write_byte(kTable, 30);
        psx_write_byte(kTable + 1, 2);
    }
    vdz_test::run_guest(&ctx, exe.entry);
    const MemoRun r{psx_read_word(kResults), psx_read_word(kResults + 4), stat("captures_ok"), stat("replays"),
                    std::filesystem::is_directory(dir / "cache" / "memo" / "datashards")};
    psx::data_shards_reset_for_tests();
    psx::overlay_loader_reset_for_tests();
    return r;
}

// The compiled word loads of a recorded call are its inputs too: changed, they send the next
// call to run again rather than be replayed with the old result.
TEST(DataShardNative, AWordTheCallLoadedChangesAndTheNextCallRunsAgain) {
    const MemoRun r = run_memoised(program_words(), true);
    EXPECT_EQ(r.first, 42u);
    EXPECT_EQ(r.second, 17u) << "the second call was replayed past its changed input";
    EXPECT_EQ(r.captures, 2u);
    EXPECT_EQ(r.replays, 0u);
}

TEST(DataShardNative, TheSecondEqualCallIsReplayed) {
    const MemoRun r = run_memoised(program(), false);
    EXPECT_EQ(r.first, 42u);
    EXPECT_EQ(r.second, 42u);
    EXPECT_EQ(r.captures, 1u);
    EXPECT_EQ(r.replays, 1u);
    // The loader gave the shard files a home beside its cache.
    EXPECT_TRUE(r.shard_home);
}

} // namespace
