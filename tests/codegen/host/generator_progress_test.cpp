// The real generator run through the launcher's CLI reader: a progress line per compiled unit,
// in order, with fractions that only rise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codegen/host/cli_runner.h"
#include "support/mips_asm.h"
#include "support/temp_dir.h"

namespace {

// Collects what run_cli_posix reports: record is its plain-function callback, so the collector
// itself arrives as the user pointer. Each call appends one pair, which makes the vector's order
// the order of arrival that the test later checks.
struct Seen {
    std::vector<std::pair<std::string, float>> events;
    static int record(void* user, const char* text, float fraction) {
        // A null text is stored as an empty string, because building a std::string from a null
        // pointer is undefined.
        static_cast<Seen*>(user)->events.emplace_back(text ? text : "", fraction);
        return 0;
    }
};

// Functions of `words` words back to back, each calling the next: a PS-X EXE at 0x80010000.
std::vector<uint8_t> chain_exe(int functions, int words) {
    const uint32_t base = 0x80010000u;
    std::vector<uint32_t> code;
    for (int k = 0; k < functions; ++k) {
        // With 640 words a function takes 2560 bytes, so the second one starts at 0x80010A00. The
        // jump targets hold only while each function is exactly `words` long.
        const uint32_t next = base + (uint32_t)(k + 1) * (uint32_t)words * 4u;
        code.push_back(k + 1 < functions ? mips::jal(next) : mips::nop());
        code.push_back(mips::nop());
        // The call, the return and their two delay-slot nops take four words, so the filler is
        // `words` - 4. Fewer than four words would still emit four and shift the later functions
        // off their targets.
        for (int i = 0; i < words - 4; ++i) code.push_back(mips::addiu(2 + i % 6, 2 + i % 6, (int16_t)(i & 0x7FFF)));
        code.push_back(mips::jr(31));
        code.push_back(mips::nop());
    }
    std::vector<uint8_t> exe(2048, 0);
    const char magic[] = "PS-X EXE";
    std::copy(magic, magic + 8, exe.begin());
    auto put32 = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) exe[at + b] = (uint8_t)(v >> (8 * b));
    };
    // Rounds the code up to whole 2048-byte sectors: 3 functions of 640 words are 7680 bytes,
    // which become 8192.
    const uint32_t size = (uint32_t)(code.size() * 4 + 2047) / 2048 * 2048;
    // Entry point and load address are the same, so the first function is the entry.
    put32(0x10, base);
    put32(0x18, base);
    put32(0x1C, size);
    put32(0x30, 0x801FFF00u);
    for (uint32_t w : code)
        for (int b = 0; b < 4; ++b) exe.push_back((uint8_t)(w >> (8 * b)));
    exe.resize(2048 + size, 0);
    return exe;
}

TEST(GeneratorProgress, EveryCompiledUnitReachesTheLauncherInOrder) {
    vdz_test::TempDir dir;
    // Each function is past the generator's unit budget (600 words): a unit each.
    vdz_test::write_bytes(dir / "p.exe", chain_exe(3, 640));
    const std::vector<std::string> argv = {VDZ_TEST_PYTHON3,
                                           std::string(VDZ_SOURCE_DIR) + "/tools/vavadadiz-game",
                                           "generate",
                                           (dir / "p.exe").string(),
                                           "--out",
                                           (dir / "cache").string(),
                                           "--game-id",
                                           "t",
                                           "--include",
                                           VDZ_SOURCE_DIR,
                                           "--jobs",
                                           "2",
                                           "--json-progress"};
    Seen seen;
    char error[512] = "";
    ASSERT_EQ(codegen_host::run_cli_posix(argv, Seen::record, &seen, error, sizeof error, "ravedailer"), 1) << error;

    std::vector<std::string> units;
    std::vector<float> unit_fractions;
    float last = 0.0f;
    for (const auto& [text, fraction] : seen.events) {
        // Events with a negative fraction are kept out of the rising check and leave `last` as it
        // was.
        if (fraction >= 0.0f) {
            EXPECT_GE(fraction, last) << text;
            EXPECT_LE(fraction, 1.0f) << text;
            last = fraction;
        }
        if (text.rfind("compiled ", 0) == 0 && text.rfind("compiled tracked", 0) != 0) {
            units.push_back(text);
            unit_fractions.push_back(fraction);
        }
    }
    // Three function units and rd_exports.c. It must stop here on a mismatch, since names.back()
    // below needs a non-empty list.
    ASSERT_EQ(units.size(), 4u);
    for (size_t k = 0; k < units.size(); ++k) {
        const std::string head = "compiled " + std::to_string(k + 1) + "/4: ";
        EXPECT_EQ(units[k].rfind(head, 0), 0u) << units[k];
        EXPECT_GT(unit_fractions[k], 0.2f) << units[k];
        EXPECT_LT(unit_fractions[k], 1.0f) << units[k];
        if (k) EXPECT_GT(unit_fractions[k], unit_fractions[k - 1]) << units[k];
    }
    std::vector<std::string> names;
    for (const std::string& u : units) names.push_back(u.substr(u.find(": ") + 2));
    // Checked before the sort, which moves rd_exports.c to the front. The function units may
    // finish in either order under two jobs, so they are compared only as a sorted set.
    EXPECT_EQ(names.back(), "rd_exports.c");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rd_exports.c", "rd_funcs_0000.c", "rd_funcs_0001.c", "rd_funcs_0002.c"}));
    // Compiled lines stay below 1, so a later event has to bring the fraction to exactly 1.
    EXPECT_EQ(last, 1.0f);
}

} // namespace
