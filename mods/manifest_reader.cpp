// The frame of reading manifest.toml and its package table (steps 1 to 9 and 11); step
// 10 hands the feature-owned tables to the manifest_*.cpp parts in their order.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <toml.hpp>

#include "config/toml_text.h"
#include "mods/internal/manifest_reading.h"
#include "mods/internal/semver.h"
#include "mods/manifest_rules.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace {

// Names are compared byte for byte with the links already accepted, so a second "Site" is refused
// while "Site" and "site" can stand together. Without the key the list stays empty.
void read_author_links(const toml::value& root, ModPackage& package) {
    if (!root.contains("author_link")) return;
    for (const toml::value& entry : required_key<toml::array>(root, "author_link")) {
        const toml::value& link = table_entry(entry);
        ModAuthorLink out;
        out.name = required_key<std::string>(link, "name");
        out.url = required_key<std::string>(link, "url");
        if (out.name.empty()) throw ManifestError("empty or duplicate author link name");
        for (const ModAuthorLink& earlier : package.author_links)
            if (earlier.name == out.name) throw ManifestError("empty or duplicate author link name");
        if (!valid_web_url(out.url)) throw ManifestError("author link URL must use http or https");
        package.author_links.push_back(std::move(out));
    }
}

// Step 3. format_version is kept wide until step 5 has range-checked it: a 32-bit cast
// would let 4294967297 pass as 1.
std::int64_t read_package_table(const toml::value& root, ModPackage& package) {
    // The number is returned and not stored, so package.format_version is not yet set during this
    // step; nothing read here may depend on a version gate.
    const auto format_version = required_key<std::int64_t>(root, "format_version");
    package.id = required_key<std::string>(root, "id");
    package.version = required_key<std::string>(root, "version");
    package.name = required_key<std::string>(root, "name");
    package.author = strict_key<std::string>(root, "author", "");
    read_author_links(root, package);
    package.description = strict_key<std::string>(root, "description", "");
    package.license = strict_key<std::string>(root, "license", "");
    package.source_name = strict_key<std::string>(root, "source_name", "");
    package.source_url = strict_key<std::string>(root, "source_url", "");
    // The default name is given only when there is an address. A source_name without source_url
    // stays as written.
    if (!package.source_url.empty()) {
        if (!valid_web_url(package.source_url)) throw ManifestError("source URL must use http or https");
        if (package.source_name.empty()) package.source_name = "Project page";
    }
    package.resolver = strict_key<std::string>(root, "resolver", "declarative");
    package.save_compatibility = strict_key<std::string>(root, "save_compatibility", "shared");
    if (!mod_channel_from_name(strict_key<std::string>(root, "channel", "stable"), package.channel))
        throw ManifestError("channel must be stable, experimental or developer");
    return format_version;
}

// Step 5.
void check_package_table(std::int64_t format_version, ModPackage& package) {
    // Both ends are inclusive, so 1 and 11 pass and 0 and 12 do not. After this test the cast to
    // 32 bits cannot change the value, and the gates of later steps can rely on
    // package.format_version.
    if (format_version < kManifestFormatVersionMin || format_version > kManifestFormatVersionMax)
        throw ManifestError("unsupported format_version");
    package.format_version = static_cast<std::uint32_t>(format_version);
    if (!valid_mod_id(package.id)) throw ManifestError("invalid package id");
    // Only validity is taken from the parse; package.version stays the text of the manifest.
    if (!parse_semver(package.version).valid) throw ManifestError("invalid semantic version");
    if (package.name.empty()) throw ManifestError("package name is empty");
    // The id after "builtin:" names a resolver registered at run time; resolve checks it.
    if (package.resolver != "declarative" && !package.resolver.starts_with("builtin:"))
        throw ManifestError("resolver must be declarative or builtin:<id>");
    if (package.save_compatibility != "shared" && package.save_compatibility != "isolated")
        throw ManifestError("save_compatibility must be shared or isolated");
}

// Step 6: lenient, so a value of another type reads as no preparer.
void read_prepare(const toml::value& root, ModPackage& package) {
    package.prepare = lenient_key<std::string>(root, "prepare", "");
    // A manifest without a preparer leaves before the gate, so it may have any supported
    // format_version.
    if (package.prepare.empty()) return;
    // The gate is fetched directly because its message covers both failures: a format_version
    // below 9 and a malformed provider id give the same error.
    const ManifestVersionGate& gate = manifest_version_gate(ManifestConstruct::media_preparation);
    if (package.format_version < gate.min_version || !valid_mod_id(package.prepare)) throw ManifestError(gate.message);
}

// Step 7.
void read_targets(const toml::value& root, ModPackage& package) {
    if (root.contains("target")) {
        for (const toml::value& entry : required_key<toml::array>(root, "target")) {
            const toml::value& table = table_entry(entry);
            ModTarget target;
            target.game_id = required_key<std::string>(table, "game_id");
            // Both hashes are optional and are stored without a check of their form. read_overlays
            // later demands a well-formed disc_sha256, but only from packages that have overlays.
            target.exe_sha256 = strict_key<std::string>(table, "exe_sha256", "");
            target.disc_sha256 = strict_key<std::string>(table, "disc_sha256", "");
            if (target.game_id.empty()) throw ManifestError("target game_id is empty");
            package.targets.push_back(std::move(target));
        }
    }
    // Placed after the block so that a missing target key and an empty array give the same error.
    if (package.targets.empty()) throw ManifestError("package has no [[target]] entries");
}

// Step 8. The range stays as written; resolve parses it.
void read_dependencies(const toml::value& root, ModPackage& package) {
    if (!root.contains("dependency")) return;
    for (const toml::value& entry : required_key<toml::array>(root, "dependency")) {
        const toml::value& table = table_entry(entry);
        ModRequirement dependency;
        dependency.id = required_key<std::string>(table, "id");
        // A dependency that gives no version gets the range "*".
        dependency.version = strict_key<std::string>(table, "version", "*");
        if (!valid_mod_id(dependency.id)) throw ManifestError("invalid dependency id");
        package.dependencies.push_back(std::move(dependency));
    }
}

// Step 9.
void read_conflicts(const toml::value& root, ModPackage& package) {
    if (!root.contains("conflicts")) return;
    package.conflicts = required_key<std::vector<std::string>>(root, "conflicts");
    // The list is already in the package when its ids are checked, so a bad id leaves it there;
    // the caller has to go by the failure result.
    for (const std::string& id : package.conflicts)
        if (!valid_mod_id(id)) throw ManifestError("invalid conflict id");
}

} // namespace

// The order matters. Features, options and resources come first because the later parts look them
// up by feature, and the last call ends with a check that needs the patches and requirements to be
// present.
void read_feature_owned_tables(const toml::value& root, ModPackage& package) {
    read_features_options_resources(root, package);
    read_constraints_requirements(root, package);
    read_patches(root, package);
    read_overlays_plugins_derived_discs(root, package);
}

// Joins the lines of a parser message, dropping empty ones and those made only of bars, and
// shrinks each run of blanks to one space. The lines "bad value", "  |" and " 3 | x" become "bad
// value 3 | x".
std::string fold_to_one_line(std::string_view message) {
    std::string out;
    std::size_t start = 0;
    while (start <= message.size()) {
        std::size_t end = message.find('\n', start);
        // For the last line end becomes the message size, so start moves one past it and the loop
        // stops. A trailing newline or an empty message gives one empty line, which is skipped.
        if (end == std::string_view::npos) end = message.size();
        std::string_view line = message.substr(start, end - start);
        start = end + 1;
        // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from comparing as negative and
        // counting as blanks where char is signed. A carriage return counts as blank, so CRLF
        // endings are trimmed too.
        const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty() || line.find_first_not_of("| \t") == std::string_view::npos) continue;
        // Each line was trimmed and is not empty, so out cannot end in a space here and one
        // separator is enough.
        if (!out.empty()) out += ' ';
        for (char c : line) {
            // The excerpt's caret column means nothing once the lines are joined.
            if (!blank(c))
                out += c;
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
        }
    }
    return out;
}

// Turns exceptions from the steps into a false result with a one-line text. After a failure past
// step 1 the record holds whatever was read so far, so it is usable only when the result is true.
bool ModPackageManager::read_manifest(const std::filesystem::path& path, ModPackage& package, std::string* error) {
    const auto fail = [&](std::string_view message) {
        // error may be null, and then only the result tells of the failure. The path goes in front
        // unfolded.
        if (error) *error = path.string() + ": " + fold_to_one_line(message);
        return false;
    };
    try {
        // Step 1: parse first, so a file that does not parse leaves the record as it was.
        const toml::value root = parse_toml_file(path);
        // Step 2.
        package = ModPackage{};
        const std::int64_t format_version = read_package_table(root, package);
        package.directory = path.parent_path(); // step 4
        // Has to precede the later steps, whose version gates compare with the format_version set
        // here. package.directory is needed by step 10, which joins payload names to it.
        check_package_table(format_version, package);
        read_prepare(root, package);
        read_targets(root, package);
        read_dependencies(root, package);
        read_conflicts(root, package);
        read_feature_owned_tables(root, package); // step 10
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("unexpected error while reading the manifest");
    }
}

} // namespace VAVAdadizV4
