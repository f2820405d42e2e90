// BIOS profiles (one row per rule) and the loose BIOS ROM lookup.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/bios_config.h"
#include "config/bios_resolve.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::BiosConfig;
using VAVAdadizV4::BiosDispatchKey;
using VAVAdadizV4::BiosResume;

struct BiosRow {
    std::string name;
    std::string toml;
    std::string error; // exact ("{path}" is the profile), "~part" of a TOML error; empty: accepted
    std::function<void(const BiosConfig&)> check;
};

void PrintTo(const BiosRow& r, std::ostream* os) { *os << r.name; }

const std::string kProgram =
    "[program]\nname = \"OpenBIOS\"\nrom = \"roms/openbios.bin\"\nload_address = \"BFC00000\"\ntext_size = \"80000\"\n";
const std::string kRave = "[ravedailer]\nseeds = \"bios/seeds.toml\"\n";
const std::string kProfile = kProgram + kRave;

std::string copy_entry(const std::string& key) {
    return "[[ravedailer.address_model.copy]]\nname = \"kernel\"\nrom_lo = \"BFC10000\"\nrom_hi = \"BFC18000\"\n"
           "ram_lo = \"500\"\nruntime_base = \"0\"\ndispatch_key = \"" +
           key + "\"\n";
}

std::string slot_entry(const std::string& extra) { return "[[ravedailer.install_slots]]\nram_addr = \"A0\"\n" + extra; }

const std::string kRuntimeRefusal =
    "{path}: a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime options "
    "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
    "[ravedailer.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call "
    "HLE tier.)";

std::vector<BiosRow> rows() {
    return {
        {"defaults", kProfile, "",
         [](const BiosConfig& b) {
             EXPECT_EQ(b.name, "OpenBIOS");
             EXPECT_TRUE(b.id.empty());
             EXPECT_EQ(b.rom_path, b.project_root / "roms/openbios.bin");
             EXPECT_EQ(b.load_address, 0xBFC00000u);
             EXPECT_EQ(b.entry_pc, 0xBFC00000u);
             EXPECT_EQ(b.text_size, 0x80000u);
             EXPECT_TRUE(b.image_sha256.empty());
             EXPECT_FALSE(b.redistributable);
             EXPECT_EQ(b.seeds, b.project_root / "bios/seeds.toml");
             EXPECT_EQ(b.out_dir, b.project_root / "generated");
             EXPECT_TRUE(b.strict);
             EXPECT_EQ(b.out_stem, "openbios");
             EXPECT_TRUE(b.bios_vectors.empty() && b.install_slots.empty() && b.address_copies.empty());
             EXPECT_EQ(b.shell_entry_phys, 0u);
         }},
        {"game_table_rom_wins_over_exe",
         "[game]\nname = \"G\"\nid = \"scph1001\"\nexe = \"x.exe\"\nrom = \"r/SCPH1001.BIN\"\nload_address = "
         "\"0\"\nentry_pc = \"BFC00180\"\ntext_size = \"0\"\n[game.image]\nsha256 = \"AB\"\nredistributable = true\n" +
             kRave + "out_dir = \"o\"\nstrict = false\nout_stem = \"kept.exe\"\n",
         "",
         [](const BiosConfig& b) {
             EXPECT_EQ(b.id, "scph1001");
             EXPECT_EQ(b.rom_path.filename(), "SCPH1001.BIN");
             EXPECT_EQ(b.entry_pc, 0xBFC00180u);
             EXPECT_EQ(b.image_sha256, "AB");
             EXPECT_TRUE(b.redistributable);
             EXPECT_EQ(b.out_dir, b.project_root / "o");
             EXPECT_FALSE(b.strict);
             EXPECT_EQ(b.out_stem, "kept.exe");
         }},
        {"program_wins_over_game", "[game]\nname = \"G\"\n" + kProfile, "",
         [](const BiosConfig& b) { EXPECT_EQ(b.name, "OpenBIOS"); }},
        {"runtime_refused_first", "[runtime]\nx = 1\n", kRuntimeRefusal, nullptr},
        {"no_program", kRave, "{path}: missing [program] (or [game]) block", nullptr},
        {"no_rom", "[program]\nname = \"B\"\n" + kRave, "{path}: [program] missing 'rom' or 'exe' field", nullptr},
        {"no_name", "[program]\nrom = \"b.bin\"\n", "~key \"name\" not found", nullptr},
        {"no_load_address", "[program]\nname = \"B\"\nrom = \"b.bin\"\ntext_size = \"0\"\n" + kRave,
         "~key \"load_address\" not found", nullptr},
        {"no_ravedailer", kProgram, "{path}: missing [ravedailer] block", nullptr},
        {"no_seeds", kProgram + "[ravedailer]\nstrict = true\n", "{path}: [ravedailer] missing 'seeds' field", nullptr},
        {"vectors_and_aliases",
         kProfile + "[[ravedailer.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"BFC10000\"\n"
                    "table_count = 192\n[[ravedailer.bios_vectors]]\nram_addr = \"B0\"\nindex_reg = 9\n"
                    "table_rom_addr = \"BFC10400\"\ntable_count = 94\ntable_ram_addr = \"874\"\n"
                    "[[ravedailer.bios_aliases]]\nram_addr = \"A00\"\ntarget_key = \"1FC00A00\"\n",
         "",
         [](const BiosConfig& b) {
             ASSERT_EQ(b.bios_vectors.size(), 2u);
             EXPECT_EQ(b.bios_vectors[0].table_count, 192u);
             EXPECT_EQ(b.bios_vectors[0].table_ram_addr, 0u);
             EXPECT_EQ(b.bios_vectors[1].table_ram_addr, 0x874u);
             EXPECT_EQ(b.bios_vectors[1].index_reg, 9u);
             ASSERT_EQ(b.bios_aliases.size(), 1u);
             EXPECT_EQ(b.bios_aliases[0].target_key, 0x1FC00A00u);
         }},
        {"vector_bad_hex",
         kProfile + "[[ravedailer.bios_vectors]]\nram_addr = \"A0\"\nindex_reg = 9\ntable_rom_addr = \"?\"\n"
                    "table_count = 1\n",
         "config field 'bios_vectors.table_rom_addr': expected hex string, got '?' (no hexadecimal digits)", nullptr},
        {"vectors_not_array", kProfile + "bios_vectors = 3\n", "~bad_cast to array", nullptr},
        {"copies_and_mask",
         kProfile + "[ravedailer.address_model]\nnormalize_mask = \"0x1fffffff\"\n" + copy_entry("ram") +
             "kernel_bless = true\n" + copy_entry("rom"),
         "",
         [](const BiosConfig& b) {
             ASSERT_EQ(b.address_copies.size(), 2u);
             EXPECT_EQ(b.address_copies[0].dispatch_key, BiosDispatchKey::ram);
             EXPECT_TRUE(b.address_copies[0].kernel_bless);
             EXPECT_EQ(b.address_copies[1].dispatch_key, BiosDispatchKey::rom);
             EXPECT_FALSE(b.address_copies[1].kernel_bless);
             EXPECT_EQ(b.address_copies[1].rom_hi, 0xBFC18000u);
         }},
        {"mask_wrong", kProfile + "[ravedailer.address_model]\nnormalize_mask = \"1FFFFFFE\"\n",
         "{path}: address_model.normalize_mask must be 0x1FFFFFFF", nullptr},
        {"dispatch_key_caps", kProfile + copy_entry("RAM"),
         "{path}: address_model.copy 'kernel': dispatch_key must be \"ram\" or \"rom\", got 'RAM'", nullptr},
        {"dispatch_key_empty", kProfile + copy_entry(""),
         "{path}: address_model.copy 'kernel': dispatch_key must be \"ram\" or \"rom\", got ''", nullptr},
        {"slots",
         kProfile + slot_entry("") + slot_entry("len = \"20\"\nresume = \"fallthrough\"\n") +
             slot_entry("resume = \"none\"\n"),
         "",
         [](const BiosConfig& b) {
             ASSERT_EQ(b.install_slots.size(), 3u);
             EXPECT_EQ(b.install_slots[0].len, 0x10u);
             EXPECT_EQ(b.install_slots[0].resume, BiosResume::jalr);
             EXPECT_EQ(b.install_slots[1].len, 0x20u);
             EXPECT_EQ(b.install_slots[1].resume, BiosResume::fallthrough);
             EXPECT_EQ(b.install_slots[2].resume, BiosResume::none);
         }},
        {"resume_caps", kProfile + slot_entry("resume = \"JALR\"\n"),
         "{path}: install_slots 0x000000A0: resume must be \"jalr\", \"fallthrough\" or \"none\", got 'JALR'", nullptr},
        {"runtime_exports",
         kProfile +
             "[ravedailer.runtime_exports]\nshell_entry_phys = \"80030000\"\ndeliver_event_ret = \"0xA0001234\"\n",
         "",
         [](const BiosConfig& b) {
             EXPECT_EQ(b.shell_entry_phys, 0x80030000u);
             EXPECT_EQ(b.deliver_event_ret, 0xA0001234u);
         }},
        {"address_as_integer",
         "[program]\nname = \"B\"\nrom = \"b.bin\"\nload_address = 0\ntext_size = \"0\"\n" + kRave,
         "~bad_cast to string", nullptr},
    };
}

class BiosProfileRow : public ::testing::TestWithParam<BiosRow> {};

TEST_P(BiosProfileRow, ReadsOrRefuses) {
    const BiosRow& row = GetParam();
    TempDir dir;
    write_file(dir / ".git", "");
    const fs::path path = dir / "profiles/openbios.toml";
    write_file(path, row.toml);
    std::string expected = row.error;
    if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path.string());
    if (expected.empty()) {
        BiosConfig got;
        ASSERT_NO_THROW(got = VAVAdadizV4::load_bios_config(path));
        EXPECT_EQ(got.config_path, path);
        // Paths follow the project root, not the profile's own folder.
        EXPECT_EQ(got.project_root, dir.path());
        row.check(got);
        return;
    }
    try {
        VAVAdadizV4::load_bios_config(path);
        FAIL() << "accepted";
    } catch (const std::exception& e) {
        if (expected[0] == '~') {
            EXPECT_NE(std::string(e.what()).find(expected.substr(1)), std::string::npos) << e.what();
        } else {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BiosProfileRow, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

TEST(BiosProfileFile, MissingAndSyntax) {
    TempDir dir;
    try {
        VAVAdadizV4::load_bios_config(dir / "absent.toml");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "config file not found: " + (dir / "absent.toml").string());
    }
    write_file(dir / "bad.toml", "[program\n");
    try {
        VAVAdadizV4::load_bios_config(dir / "bad.toml");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("TOML syntax error in " + (dir / "bad.toml").string() + ": ", 0), 0u);
    }
}

// The profile's ROM string goes through the loose lookup.
TEST(BiosProfileFile, RomFoundByModelInBiosFolder) {
    TempDir dir;
    write_file(dir / ".git", "");
    write_file(dir / "bios/openbios-scph1001.bin", "x");
    write_file(dir / "p.toml",
               "[program]\nname = \"B\"\nrom = \"SCPH1001.BIN\"\nload_address = \"0\"\n"
               "text_size = \"0\"\n" +
                   kRave);
    const BiosConfig b = VAVAdadizV4::load_bios_config(dir / "p.toml");
    EXPECT_EQ(b.rom_path, dir / "bios/openbios-scph1001.bin");
    EXPECT_EQ(b.out_stem, "SCPH1001");
}

TEST(BiosModelToken, Names) {
    using VAVAdadizV4::bios_model_token;
    EXPECT_EQ(bios_model_token("x/SCPH1001.BIN"), "SCPH1001");
    EXPECT_EQ(bios_model_token("openbios-scph1001.bin"), "SCPH1001");
    EXPECT_EQ(bios_model_token("a-b-scph5501.rom"), "SCPH5501");
    EXPECT_EQ(bios_model_token("bios-.bin"), "");
    EXPECT_EQ(bios_model_token("scph-1001.bin"), "1001");
    EXPECT_TRUE(VAVAdadizV4::bios_name_matches("scph-1001.bin", "1001"));
    EXPECT_FALSE(VAVAdadizV4::bios_name_matches("scph-1001.bin", "SCPH1001"));
    EXPECT_TRUE(VAVAdadizV4::bios_name_matches("scph1001.Rom", "SCPH1001"));
    EXPECT_FALSE(VAVAdadizV4::bios_name_matches("scph1001.img", "SCPH1001"));
}

struct LookupCase {
    const char* name;
    std::vector<std::string> files; // created under the temp folder
    std::string asked;              // relative to the temp folder
    std::string found;              // relative; empty: the asked path comes back
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class BiosRomLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(BiosRomLookup, Finds) {
    const LookupCase& c = GetParam();
    TempDir dir;
    for (const auto& f : c.files) write_file(dir / f, "rom");
    fs::create_directories(dir / "folder.bin");
    const fs::path asked = dir / c.asked;
    const fs::path expected = c.found.empty() ? asked : dir / c.found;
    EXPECT_EQ(VAVAdadizV4::resolve_bios_rom(asked), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BiosRomLookup,
    ::testing::Values(
        LookupCase{"existing_file_as_is", {"bios/SCPH1001.BIN", "bios/x-scph1001.bin"}, "bios/SCPH1001.BIN", ""},
        LookupCase{"same_folder_other_prefix",
                   {"bios/openbios-SCPH1001.bin"},
                   "bios/SCPH1001.BIN",
                   "bios/openbios-SCPH1001.bin"},
        LookupCase{"rom_extension", {"bios/SCPH1001.rom"}, "bios/SCPH1001.BIN", "bios/SCPH1001.rom"},
        LookupCase{"bios_subfolder", {"x/bios/SCPH5501.bin"}, "x/SCPH5501.BIN", "x/bios/SCPH5501.bin"},
        LookupCase{"other_model_not_taken", {"x/SCPH5500.bin"}, "x/SCPH5501.BIN", ""},
        LookupCase{"wrong_extension_not_taken", {"x/SCPH5501.img"}, "x/SCPH5501.BIN", ""},
        LookupCase{"missing_folder", {}, "nowhere/SCPH1001.BIN", ""},
        LookupCase{"dash_gives_the_number", {"x/scph-1001.bin"}, "x/1001.BIN", "x/scph-1001.bin"},
        LookupCase{"dash_number_is_not_scph", {"x/scph-1001.bin"}, "x/SCPH1001.BIN", ""},
        LookupCase{
            "parent_before_bios", {"x/bios/SCPH1001.bin", "x/SCPH1001.bin"}, "x/SCPH1001.BIN", "x/SCPH1001.bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BiosRomLookupEdge, EmptyAndFolder) {
    EXPECT_EQ(VAVAdadizV4::resolve_bios_rom(""), fs::path());
    TempDir dir;
    // A folder is not an image: its name is taken as a model to look for.
    fs::create_directories(dir / "SCPH1001");
    write_file(dir / "bios/SCPH1001.bin", "rom");
    EXPECT_EQ(VAVAdadizV4::resolve_bios_rom(dir / "SCPH1001"), dir / "bios/SCPH1001.bin");
}

} // namespace
