/*
 * Turns one BIOS profile written in TOML into a BiosConfig. load_bios_config first settles the
 * profile's own path and the project root, since the ROM, seeds and output paths are resolved with
 * that root, then reads the program block, the ravedailer block and its optional tables. Required
 * keys are read directly, so a missing one throws; optional ones are tested first and otherwise
 * keep a default. The first problem ends the load with an exception, so a caller never receives a
 * half-filled profile.
 */
#include "config/bios_config.h"

#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <toml.hpp>

#include "config/bios_resolve.h"
#include "config/game_config.h"
#include "config/host_resolve.h"
#include "config/toml_tables.h"
#include "config/toml_text.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

using toml::value;

// The reference points into the parsed tree and is valid only while that tree lives. A missing key
// or a value that is not a string throws from the TOML library.
const std::string& str_at(const value& t, const char* key) { return t.at(key).as_string().str; }

// For plain TOML integers such as counts and register numbers; addresses go through hex32_at
// instead.
std::uint32_t int32_at(const value& t, const char* key) { return static_cast<std::uint32_t>(t.at(key).as_integer()); }

// The fallback covers only an absent key: a key that is present goes to hex32_at whatever it
// holds.
std::uint32_t opt_hex(const value& t, const char* key, const char* field, std::uint32_t fallback) {
    return t.contains(key) ? hex32_at(t, key, field) : fallback;
}

} // namespace

BiosConfig load_bios_config(const fs::path& path) {
    BiosConfig cfg;
    // Tests for a root directory, not for an absolute path: on Windows a path that starts with a
    // separator but names no drive is kept as given.
    cfg.config_path = path.has_root_directory() ? path : fs::absolute(path);
    std::error_code ec;
    // With an error_code, status does not throw: a failed query comes back as file_type::none,
    // which is reported as not found too.
    const auto st = fs::status(cfg.config_path, ec);
    if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none)
        throw std::runtime_error("config file not found: " + cfg.config_path.string());
    cfg.project_root = find_project_root(cfg.config_path);
    const std::string prefix = cfg.config_path.string() + ": ";

    // Declared outside the try block because p, r and the references in the loops below all point
    // into this tree.
    value root;
    try {
        root = parse_toml_file(cfg.config_path);
    } catch (const toml::syntax_error& e) {
        throw std::runtime_error(fmt::format("TOML syntax error in {}: {}", cfg.config_path.string(), e.what()));
    }

    if (root.contains("runtime"))
        throw std::runtime_error(
            prefix +
            "a BIOS profile has no [runtime] block \u2014 it describes an image, not a preference. Runtime options "
            "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
            "[ravedailer.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
            "kernel-call HLE tier.)");

    // When both blocks exist, [program] wins and [game] is ignored.
    const value* program = root.contains("program") ? &root.at("program")
                           : root.contains("game")  ? &root.at("game")
                                                    : nullptr;
    if (!program) throw std::runtime_error(prefix + "missing [program] (or [game]) block");
    const value& p = *program;
    cfg.name = str_at(p, "name");
    if (p.contains("id")) cfg.id = str_at(p, "id");
    // Kept as the profile spells it, because derive_out_stem works from this text further down. A
    // ROM found under another file name therefore does not rename the generated output.
    std::string rom_text;
    if (p.contains("rom")) {
        rom_text = str_at(p, "rom");
    } else if (p.contains("exe")) {
        rom_text = str_at(p, "exe");
    } else {
        throw std::runtime_error(prefix + "[program] missing 'rom' or 'exe' field");
    }
    // The root is applied first, so the search for a file of the same model runs in the right
    // folder. If nothing matches, the path comes back unchanged and a missing image raises no
    // error here.
    cfg.rom_path = resolve_bios_rom(host_resolve(cfg.project_root, rom_text));
    cfg.load_address = hex32_at(p, "load_address", "program.load_address");
    // Needs load_address to be read already, as that is the entry point when the profile names
    // none.
    cfg.entry_pc = opt_hex(p, "entry_pc", "program.entry_pc", cfg.load_address);
    cfg.text_size = hex32_at(p, "text_size", "program.text_size");
    if (p.contains("image")) {
        const value& image = p.at("image");
        if (image.contains("sha256")) cfg.image_sha256 = str_at(image, "sha256");
        if (image.contains("redistributable")) cfg.redistributable = image.at("redistributable").as_boolean();
    }

    if (!root.contains("ravedailer")) throw std::runtime_error(prefix + "missing [ravedailer] block");
    const value& r = root.at("ravedailer");
    if (!r.contains("seeds")) throw std::runtime_error(prefix + "[ravedailer] missing 'seeds' field");
    cfg.seeds = host_resolve(cfg.project_root, str_at(r, "seeds"));
    cfg.out_dir = host_resolve(cfg.project_root, r.contains("out_dir") ? str_at(r, "out_dir") : "generated");
    if (r.contains("strict")) cfg.strict = r.at("strict").as_boolean();
    cfg.out_stem = r.contains("out_stem") ? str_at(r, "out_stem") : derive_out_stem(rom_text);

    // An absent table leaves its vector empty, and entries keep the order of the profile; the same
    // holds for the aliases, copies and install slots below.
    if (r.contains("bios_vectors")) {
        for (const value& e : r.at("bios_vectors").as_array()) {
            BiosVectorTable v;
            v.ram_addr = hex32_at(e, "ram_addr", "bios_vectors.ram_addr");
            v.index_reg = int32_at(e, "index_reg");
            v.table_rom_addr = hex32_at(e, "table_rom_addr", "bios_vectors.table_rom_addr");
            v.table_count = int32_at(e, "table_count");
            v.table_ram_addr = opt_hex(e, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
            cfg.bios_vectors.push_back(v);
        }
    }
    if (r.contains("bios_aliases")) {
        for (const value& e : r.at("bios_aliases").as_array()) {
            BiosAlias a;
            a.ram_addr = hex32_at(e, "ram_addr", "bios_aliases.ram_addr");
            a.target_key = hex32_at(e, "target_key", "bios_aliases.target_key");
            cfg.bios_aliases.push_back(a);
        }
    }
    if (r.contains("address_model")) {
        const value& model = r.at("address_model");
        // The mask is checked but not stored, since only one value is accepted. It strips the MIPS
        // segment bits: 0xBFC00000 becomes 0x1FC00000.
        if (model.contains("normalize_mask") &&
            hex32_at(model, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu)
            throw std::runtime_error(prefix + "address_model.normalize_mask must be 0x1FFFFFFF");
        if (model.contains("copy")) {
            for (const value& e : model.at("copy").as_array()) {
                BiosAddrCopy c;
                c.name = str_at(e, "name");
                c.rom_lo = hex32_at(e, "rom_lo", "address_model.copy.rom_lo");
                c.rom_hi = hex32_at(e, "rom_hi", "address_model.copy.rom_hi");
                c.ram_lo = hex32_at(e, "ram_lo", "address_model.copy.ram_lo");
                c.runtime_base = hex32_at(e, "runtime_base", "address_model.copy.runtime_base");
                // Required, although the struct has a default, and compared exactly: "RAM" in
                // capitals throws.
                const std::string& key = str_at(e, "dispatch_key");
                if (key == "ram") {
                    c.dispatch_key = BiosDispatchKey::ram;
                } else if (key == "rom") {
                    c.dispatch_key = BiosDispatchKey::rom;
                } else {
                    throw std::runtime_error(
                        fmt::format("{}address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'",
                                    prefix, c.name, key));
                }
                if (e.contains("kernel_bless")) c.kernel_bless = e.at("kernel_bless").as_boolean();
                cfg.address_copies.push_back(std::move(c));
            }
        }
    }
    if (r.contains("install_slots")) {
        for (const value& e : r.at("install_slots").as_array()) {
            BiosInstallSlot s;
            s.ram_addr = hex32_at(e, "ram_addr", "install_slots.ram_addr");
            // This assignment replaces the struct's own default, so the two values of 0x10 must be
            // kept equal.
            s.len = opt_hex(e, "len", "install_slots.len", 0x10);
            // Without the key the slot keeps BiosResume::jalr; any unknown word throws.
            if (e.contains("resume")) {
                const std::string& resume = str_at(e, "resume");
                if (resume == "jalr") {
                    s.resume = BiosResume::jalr;
                } else if (resume == "fallthrough") {
                    s.resume = BiosResume::fallthrough;
                } else if (resume == "none") {
                    s.resume = BiosResume::none;
                } else {
                    throw std::runtime_error(fmt::format(
                        "{}install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'",
                        prefix, s.ram_addr, resume));
                }
            }
            cfg.install_slots.push_back(s);
        }
    }
    // Each address is optional by itself, and 0 leaves its feature off, so a profile can enable
    // the boot-skip without the kernel-call tier.
    if (r.contains("runtime_exports")) {
        const value& ex = r.at("runtime_exports");
        cfg.shell_entry_phys = opt_hex(ex, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
        cfg.deliver_event_ret = opt_hex(ex, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
    }
    return cfg;
}

} // namespace VAVAdadizV4
