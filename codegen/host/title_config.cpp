// This title's codegen configuration and start-up's three entries.
#include "codegen/host/codegen_host.h"

extern "C" {

// The values are positional and must follow the field order of VavadadizCodegenConfig. Two swapped
// strings would still compile. Adjacent literals without a comma between them join into one text,
// so the long messages at the end are three values, not six.
const VavadadizCodegenConfig kCodegenConfig = {
    "rivu-vized-ozuri-",
    "RIVU_VIZED_OZURI_OSTREL_PROJECT_ROOT",
    "RIVU_VIZED_OZURI_OSTREL_BUILD_DIR",
    "RIVU_VIZED_OZURI_OSTREL_FORCE_SETUP",
    "vavadadiz/vavadadiz_cli.py",
    "game.toml",
    "game.toml",
    "generated/SLZX_640.27_dispatch.c",
    "build-release",
    "psx-runtime",
    "Rivu_Vized_Ozuri_Rurazirora",
    "Uses your legal disc with the local psxostrel SDK to generate BIOS + game C, then cmake --build. The product "
    "lives under build-release/; reopening this setup exe forwards there.",
    "Uses your legal disc with the local psxostrel SDK to generate BIOS + game C, then quits and rebuilds via a "
    "helper. Afterward, this setup exe forwards to build-release/ (bios, mods, settings).",
    "Uses your legal disc with the local psxostrel SDK to generate BIOS + game C. Rebuild into build-release/, then "
    "relaunch this setup exe (it forwards to the product build).",
};

const char kCodegenBiosStems[] = "SCPH1001";

void psx_game_codegen_forward_if_built(int argc, char** argv) {
    vavadadiz_codegen_host_forward_if_built(&kCodegenConfig, argc, argv);
}

// The host's result goes back to the caller unchanged.
int psx_game_codegen_setup_apply(struct OstrelLauncherCGameInfo* info) {
    return vavadadiz_codegen_host_apply(info, &kCodegenConfig);
}

// Unlike the two entries above, this one passes no configuration, and the disc path goes through
// as received, null included.
void psx_game_codegen_relaunch_or_exit(const char* disc_path) { vavadadiz_codegen_host_relaunch_or_exit(disc_path); }

} // extern "C"
