/*
 * Compares the plugin ids registered in the program with those declared by the manifests in the
 * given folders, and prints a report. The option's position, found by one shared search, both
 * decides whether an audit was requested and marks where the folder list starts.
 */
#include "app/handover/plugin_audit_command.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "modrt/plugins/mod_plugin_audit.h"

namespace psx::app {
namespace {
constexpr const char* kOption = "--audit-mod-plugins";

int option_index(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kOption) == 0) return i;
    return -1;
}
} // namespace

bool audit_requested(int argc, char** argv) { return option_index(argc, argv) >= 0; }

int run_plugin_audit(int argc, char** argv, std::FILE* out) {
    std::vector<std::filesystem::path> folders;
    const int at = option_index(argc, argv);
    // Without the option, at is -1 and the list stays empty. With "--audit-mod-plugins a b --x" it
    // holds a and b.
    for (int i = at + 1; at >= 0 && i < argc && std::strncmp(argv[i], "--", 2) != 0; ++i) folders.emplace_back(argv[i]);

    const VAVAdadizV4::ModPluginAudit audit = VAVAdadizV4::mod_audit_registered_plugins(folders);
    const std::vector<std::string> registered = VAVAdadizV4::mod_registered_plugin_ids();
    std::fprintf(out, "mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n",
                 static_cast<size_t>(audit.manifests),
                 audit.declared_ids.size(), registered.size());
    for (const auto& e : audit.manifest_errors) std::fprintf(out, "  manifest error: %s\n", e.c_str());
    for (const auto& id : audit.undeclared_ids) std::fprintf(out, "  UNDECLARED (can never run): %s\n", id.c_str());
    // An audit without folders fails, since it has checked nothing.
    const bool pass = !folders.empty() && audit.manifest_errors.empty() && audit.undeclared_ids.empty();
    std::fprintf(out, "mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}

} // namespace psx::app
