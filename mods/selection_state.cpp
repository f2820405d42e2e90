// state.toml: the player's choices, quick-mod flags and shared source bindings. Written
// line by line here through a temporary of this writer's own name, read back with toml11.
// A file that does not load is never written over: the next save first moves it to
// state.toml.bad. A save that would write what the file already holds writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <toml.hpp>

#include "config/file_replace.h"
#include "config/toml_text.h"
#include "machine/core/writer_temporaries.h"
#include "mods/internal/manifest_reading.h"
#include "mods/internal/state_file_publish.h"
#include "mods/manifest_rules.h"
#include "mods/mod_package_manager.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

StateRenameFunction g_state_rename = nullptr;

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A TOML basic string. TOML forbids control bytes other than tab inside one, so they go
// as \u escapes: a raw one would make the next load fail.
std::string quote_toml(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if ((byte < 0x20 && c != '\t') || byte == 0x7f)
                    out += fmt::format("\\u{:04X}", byte);
                else
                    out += c;
        }
    }
    return out + "\"";
}

// Keys of the value tables go bare when TOML reads them back as the same one key.
std::string table_key(const std::string& key) {
    const auto bare = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    if (key.empty() || !std::all_of(key.begin(), key.end(), bare)) return quote_toml(key);
    return key;
}

const char* boolean(bool value) { return value ? "true" : "false"; }

void append_values(std::string& text, const char* header, const std::map<std::string, std::string>& values) {
    if (values.empty()) return;
    text += header;
    text += '\n';
    for (const auto& [key, value] : values) text += table_key(key) + " = " + quote_toml(value) + "\n";
}

std::string state_text(const ModPackageManager& manager) {
    std::string text = "format_version = 2\n";
    if (!manager.quick_mods.empty()) {
        text += "\n[quick_mods]\n";
        for (const auto& [key, visible] : manager.quick_mods) text += quote_toml(key) + " = " + boolean(visible) + "\n";
    }
    if (!manager.sources.empty()) {
        text += "\n[sources]\n";
        for (const auto& [id, path] : manager.sources)
            text += quote_toml(id) + " = " + quote_toml(path.native()) + "\n";
    }
    for (const auto& [id, selection] : manager.selections) {
        text += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!selection.version.empty()) text += "version = " + quote_toml(selection.version) + "\n";
        // The package-level switch and values mean something only for a legacy version.
        const ModPackage* selected = manager.selected_package(id);
        if (selected && is_legacy_version(*selected)) {
            text += std::string("enabled = ") + boolean(selection.enabled) + "\n";
            append_values(text, "[package.values]", selection.values);
        }
    }
    for (const auto& [id, selection] : manager.selections) {
        for (const auto& [feature_id, feature] : selection.features) {
            bool enabled = feature.enabled;
            if (!feature.enabled_explicit)
                if (const ModFeature* declared = manager.selected_feature(id, feature_id))
                    enabled = declared->default_enabled;
            text += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(feature_id) +
                    "\nenabled = " + boolean(enabled) + "\n";
            append_values(text, "[feature.values]", feature.values);
            if (!feature.resources.empty()) {
                text += "[feature.resources]\n";
                for (const auto& [resource, path] : feature.resources)
                    text += table_key(resource) + " = " + quote_toml(path.native()) + "\n";
            }
        }
    }
    return text;
}

// Writes, flushes to the disk and closes; the system's error number when any of it
// failed, 0 when all went well.
int write_whole(int fd, const std::string& text) {
    int failed = 0;
    std::size_t done = 0;
    while (!failed && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    // On the disk before the rename: a crash after it must not leave an empty state.toml.
    if (!failed && ::fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && !failed) failed = errno;
    return failed;
}

// The file's bytes when it is a regular file of at most max bytes.
bool read_small_file(const fs::path& path, std::size_t max, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max;
    text.clear();
    char chunk[4096];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        ok = text.size() <= max;
    }
    ::close(fd);
    return ok;
}

void sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Option values are texts; a value table holds scalars only.
std::map<std::string, std::string> read_values(const toml::value& table, const char* message) {
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : table.as_table()) {
        if (value.is_boolean())
            values[key] = value.as_boolean() ? "true" : "false";
        else if (value.is_integer())
            values[key] = std::to_string(value.as_integer());
        else if (value.is_string())
            values[key] = toml::get<std::string>(value);
        else
            throw std::runtime_error(message);
    }
    return values;
}

void read_packages(const toml::value& root, ModPackageManager& manager) {
    if (!root.contains("package")) return;
    for (const toml::value& entry : toml::find(root, "package").as_array()) {
        const toml::value& table = table_entry(entry);
        const auto id = required_key<std::string>(table, "id");
        if (!valid_mod_id(id)) throw std::runtime_error("invalid state package id");
        ModSelection selection;
        selection.enabled = lenient_key<bool>(table, "enabled", false);
        selection.version = lenient_key<std::string>(table, "version", "");
        if (table.contains("values"))
            selection.values = read_values(toml::find(table, "values"), "state option values must be scalar");
        manager.selections[id] = std::move(selection);
    }
}

void read_features(const toml::value& root, ModPackageManager& manager) {
    if (!root.contains("feature")) return;
    for (const toml::value& entry : toml::find(root, "feature").as_array()) {
        const toml::value& table = table_entry(entry);
        const auto package_id = required_key<std::string>(table, "package_id");
        const auto id = required_key<std::string>(table, "id");
        if (!valid_mod_id(package_id) || !valid_mod_id(id)) throw std::runtime_error("invalid state feature identity");
        ModFeatureSelection feature;
        feature.enabled = required_key<bool>(table, "enabled");
        feature.enabled_explicit = true;
        if (table.contains("values"))
            feature.values = read_values(toml::find(table, "values"), "state feature option values must be scalar");
        if (table.contains("resources")) {
            for (const auto& [key, value] : toml::find(table, "resources").as_table()) {
                if (!valid_mod_id(key)) throw std::runtime_error("invalid state feature resource id");
                if (!value.is_string()) throw std::runtime_error("state feature resource paths must be strings");
                feature.resources[key] = fs::path(toml::get<std::string>(value));
            }
        }
        manager.selections[package_id].features[id] = std::move(feature);
    }
}

void read_state(const toml::value& root, ModPackageManager& manager) {
    const auto format_version = required_key<std::int64_t>(root, "format_version");
    if (format_version != 1 && format_version != 2) throw std::runtime_error("unsupported state format_version");
    if (root.contains("quick_mods")) {
        for (const auto& [key, value] : toml::find(root, "quick_mods").as_table())
            if (value.is_boolean()) manager.quick_mods[key] = value.as_boolean();
    }
    if (root.contains("sources")) {
        for (const auto& [key, value] : toml::find(root, "sources").as_table()) {
            if (!valid_mod_id(key) || !value.is_string()) throw std::runtime_error("invalid shared source binding");
            manager.sources[key] = fs::path(toml::get<std::string>(value));
        }
    }
    read_packages(root, manager);
    // Feature elements after every package element: a package element replaces its whole
    // selection and must not wipe features read from the same file.
    if (format_version == 2) read_features(root, manager);
}

} // namespace

void set_state_rename_function(StateRenameFunction rename_function) { g_state_rename = rename_function; }

bool ModPackageManager::save_state(std::string* error) const {
    const fs::path state = root / "state.toml";
    const std::string text = state_text(*this);
    // A file that already says this is left alone: a start changes nothing on the disk, so it
    // needs neither free space nor the folder to itself.
    std::string current;
    if (unreadable_state != state && read_small_file(state, text.size(), current) && current == text) return true;

    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail(error, "cannot create mods directory: " + ec.message());
    fs::path temporary;
    const int fd = psx::open_writer_temporary(state, 0644, temporary);
    if (fd < 0) return fail(error, "cannot write " + temporary.string() + ": " + std::strerror(errno));
    if (const int failed = write_whole(fd, text)) {
        ::unlink(temporary.c_str());
        return fail(error, "cannot finish " + temporary.string() + ": " + std::strerror(failed));
    }

    if (unreadable_state == state) {
        // One rename, never over an earlier copy; the load that failed read only part of it.
        std::error_code missing;
        if (fs::symlink_status(state, missing).type() != fs::file_type::not_found) {
            std::string why;
            if (VAVAdadizV4::move_aside_numbered(state, ".bad", &why).empty()) {
                ::unlink(temporary.c_str());
                return fail(error, "cannot set the unreadable " + state.string() + " aside: " + why);
            }
        }
        unreadable_state.clear();
    }

    // rename replaces state.toml in one step; when it fails, the player's file stays as it
    // was and the temporary goes.
    const int renamed = g_state_rename ? g_state_rename(temporary.c_str(), state.c_str())
                                       : std::rename(temporary.c_str(), state.c_str());
    if (renamed != 0) {
        const int failed = errno;
        ::unlink(temporary.c_str());
        return fail(error, std::string("cannot publish state: ") + std::strerror(failed));
    }
    sync_directory(root);
    return true;
}

bool ModPackageManager::load_state(std::string* error) {
    selections.clear();
    quick_mods.clear();
    sources.clear();
    const fs::path state = root / "state.toml";
    const auto refuse = [&](std::string_view reason) {
        unreadable_state = state;
        return fail(error, state.string() + ": " + fold_to_one_line(reason));
    };
    std::error_code ec;
    const fs::file_status status = fs::status(state, ec);
    unreadable_state.clear();
    if (status.type() == fs::file_type::not_found) return true;
    if (ec) return refuse(ec.message());
    try {
        read_state(parse_toml_file(state), *this);
    } catch (const std::exception& e) {
        return refuse(e.what());
    } catch (...) {
        return refuse("unexpected error while reading the state");
    }
    return true;
}

bool ModPackageManager::quick_visible(const std::string& package_id, const std::string& feature_id) const {
    const auto flag = quick_mods.find(package_id + "/" + feature_id);
    if (flag != quick_mods.end()) return flag->second;
    const ModFeature* feature = selected_feature(package_id, feature_id);
    return feature && feature->quick;
}

bool ModPackageManager::set_quick_visible(const std::string& package_id, const std::string& feature_id, bool visible,
                                          std::string* error) {
    if (!selected_feature(package_id, feature_id))
        return fail(error, "unknown feature: " + package_id + "/" + feature_id);
    const std::map<std::string, bool> kept = quick_mods;
    quick_mods[package_id + "/" + feature_id] = visible;
    if (!save_state(error)) {
        quick_mods = kept;
        return false;
    }
    return true;
}

} // namespace VAVAdadizV4
