// BIOS phase accounting: the places by address, the counted walk and the line's text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debug/reports/bios_phase.h"

namespace {

TEST(BiosPhase, PlacesByAddress) {
    const struct {
        uint32_t phys;
        int place;
    } cases[] = {
        {0x0, PSX_BIOS_PLACE_KERNEL},          {0xFFFF, PSX_BIOS_PLACE_KERNEL},
        {0x10000, PSX_BIOS_PLACE_OTHER},       {0x2FFFF, PSX_BIOS_PLACE_OTHER},
        {0x30000, PSX_BIOS_PLACE_SHELL},       {0x5AFFF, PSX_BIOS_PLACE_SHELL},
        {0x5B000, PSX_BIOS_PLACE_SHELL_TAIL},  {0x97FEF, PSX_BIOS_PLACE_SHELL_TAIL},
        {0x97FF0, PSX_BIOS_PLACE_OTHER},       {0x1FC00000, PSX_BIOS_PLACE_OTHER},
    };
    for (const auto& c : cases) EXPECT_EQ(bios_phase_place(c.phys), c.place) << std::hex << c.phys;
}

PsxDirtyPcEntry hit(uint32_t pc, uint64_t n) {
    PsxDirtyPcEntry e = {};
    e.pc = pc;
    e.dispatches = n;
    return e;
}

TEST(BiosPhase, MirrorsCountAsOnePlaceAndTheLineNamesTheShellsRomSpan) {
    std::vector<PsxDirtyPcEntry> table = {hit(0x00000500, 10), hit(0x80000500, 5), hit(0xA0000600, 1),
                                          hit(0x80030000, 2),  hit(0xA0040010, 3), hit(0x8005B000, 4),
                                          hit(0x80010000, 7),  hit(0, 99),         hit(0x80031000, 0)};
    PsxBiosPhaseStats s;
    bios_phase_count_table(table.data(), static_cast<uint32_t>(table.size()), &s);
    EXPECT_EQ(s.hits[PSX_BIOS_PLACE_KERNEL], 16u);
    EXPECT_EQ(s.addresses[PSX_BIOS_PLACE_KERNEL], 3u);
    EXPECT_EQ(s.hits[PSX_BIOS_PLACE_SHELL], 5u);
    EXPECT_EQ(s.lowest[PSX_BIOS_PLACE_SHELL], 0x30000u);
    EXPECT_EQ(s.highest[PSX_BIOS_PLACE_SHELL], 0x40010u);
    EXPECT_EQ(s.hits[PSX_BIOS_PLACE_SHELL_TAIL], 4u);
    EXPECT_EQ(s.hits[PSX_BIOS_PLACE_OTHER], 7u);
    char line[384];
    ASSERT_GT(bios_phase_format(line, sizeof line, "game_entry", 37, &s), 0);
    EXPECT_STREQ(line, "vavadadiz: bios phase: end=game_entry frame=37 disp_interp=32 kernel=16 shell=5 shell_tail=4 "
                       "other=7 shell_pcs=2 shell_rom=0x1FC18000-0x1FC28010");
}

TEST(BiosPhase, NoShellHitAndTheShortForms) {
    std::vector<PsxDirtyPcEntry> table = {hit(0x80000080, 3)};
    PsxBiosPhaseStats s;
    bios_phase_count_table(table.data(), 1, &s);
    char line[384];
    ASSERT_GT(bios_phase_format(line, sizeof line, "exit_no_game_entry", 5, &s), 0);
    EXPECT_NE(std::string(line).find(" shell_pcs=0 shell_rom=none"), std::string::npos) << line;
    ASSERT_GT(bios_phase_format(line, sizeof line, nullptr, 9, nullptr), 0);
    EXPECT_STREQ(line, "vavadadiz: bios phase: end=? frame=9");
    char small[20] = "junk";
    EXPECT_EQ(bios_phase_format(small, sizeof small, "game_entry", 1, &s), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(bios_phase_format(small, 0, "game_entry", 1, nullptr), -1);
    bios_phase_count_table(nullptr, 10, &s);
    EXPECT_EQ(s.hits[0] + s.hits[1] + s.hits[2] + s.hits[3], 0u);
}

} // namespace
