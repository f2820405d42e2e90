#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

struct BiosVectorTable {
    std::uint32_t ram_addr = 0;
    std::uint32_t index_reg = 0;
    std::uint32_t table_rom_addr = 0;
    std::uint32_t table_count = 0;
    std::uint32_t table_ram_addr = 0;
};

struct BiosAlias {
    std::uint32_t ram_addr = 0;
    std::uint32_t target_key = 0;
};

enum class BiosDispatchKey : std::uint8_t { rom, ram };

// A stretch of ROM code that the BIOS copies to RAM and runs there.
struct BiosAddrCopy {
    std::string name;
    std::uint32_t rom_lo = 0;
    std::uint32_t rom_hi = 0;
    std::uint32_t ram_lo = 0;
    std::uint32_t runtime_base = 0;
    BiosDispatchKey dispatch_key = BiosDispatchKey::rom;
    bool kernel_bless = false;
};

enum class BiosResume : std::uint8_t { jalr = 0, fallthrough = 1, none = 2 };

struct BiosInstallSlot {
    std::uint32_t ram_addr = 0;
    std::uint32_t len = 0x10;
    BiosResume resume = BiosResume::jalr;
};

// One BIOS profile: the image and what code generation needs to know about it.
struct BiosConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom_path;
    std::uint32_t load_address = 0;
    std::uint32_t entry_pc = 0;
    std::uint32_t text_size = 0;
    std::string image_sha256;
    bool redistributable = false;
    std::filesystem::path seeds;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> bios_vectors;
    std::vector<BiosAlias> bios_aliases;
    std::vector<BiosAddrCopy> address_copies;
    std::vector<BiosInstallSlot> install_slots;
    std::uint32_t shell_entry_phys = 0;  // 0: no boot-skip
    std::uint32_t deliver_event_ret = 0; // 0: no kernel-call HLE tier
};

// Reads and validates one profile; throws std::runtime_error (or the TOML
// reader's own error) on the first problem.
BiosConfig load_bios_config(const std::filesystem::path& path);

} // namespace VAVAdadizV4
