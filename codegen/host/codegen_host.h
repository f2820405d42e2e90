/* The setup host. Built inside a project checkout, the executable finds the project,
 * hands over to the product once it has been built, answers "--setup-selfcheck" and
 * "--collect-diagnostics", and drives the generator CLI for the launcher's Generate,
 * rebuild and FMV optimisation actions. */
#ifndef VDZ_CODEGEN_HOST_CODEGEN_HOST_H
#define VDZ_CODEGEN_HOST_CODEGEN_HOST_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

struct OstrelLauncherCGameInfo;

/* One title's codegen configuration. A null or empty field takes its default. */
typedef struct VavadadizCodegenConfig {
    const char* display_name;           /* "Game" */
    const char* project_root_env;       /* "VAVADADIZ_PROJECT_ROOT" */
    const char* build_dir_env;          /* "VAVADADIZ_BUILD_DIR" */
    const char* force_setup_env;        /* "VAVADADIZ_FORCE_SETUP" */
    const char* cli_relpath;            /* "vavadadiz/vavadadiz_cli.py" */
    const char* root_marker;            /* "game.toml": marks a project root */
    const char* generator_config;       /* "game.toml": passed to the generator */
    const char* game_dispatch;          /* generated game dispatch source, relative to the root */
    const char* build_dir_name;         /* "build" */
    const char* cmake_target;           /* none: the host stays inactive */
    const char* exe_basename;           /* none: the host stays inactive */
    const char* help_generate;          /* Generate help when the build directory is known */
    const char* help_helper_rebuild;    /* helper-rebuild variant (not read by this program) */
    const char* help_build_dir_unknown; /* Generate help when the build directory is unknown */
} VavadadizCodegenConfig;

/* This title's record. */
PSX_EXPORT extern const VavadadizCodegenConfig kCodegenConfig;
/* BIOS stems the generator makes backends for, separated by "|". */
PSX_EXPORT extern const char kCodegenBiosStems[];

/* Start-up's three entries; each passes kCodegenConfig on. */
PSX_EXPORT void psx_game_codegen_forward_if_built(int argc, char** argv);
PSX_EXPORT int psx_game_codegen_setup_apply(struct OstrelLauncherCGameInfo* info);
PSX_NORETURN PSX_EXPORT void psx_game_codegen_relaunch_or_exit(const char* disc_path);

/* Returns only when the process is not handed over (or after answering a switch, exits). */
PSX_EXPORT void vavadadiz_codegen_host_forward_if_built(const VavadadizCodegenConfig* config, int argc, char** argv);
/* Fills the launcher's setup fields; start-up ignores the result. */
PSX_EXPORT int vavadadiz_codegen_host_apply(struct OstrelLauncherCGameInfo* info, const VavadadizCodegenConfig* config);
PSX_NORETURN PSX_EXPORT void vavadadiz_codegen_host_relaunch_or_exit(const char* disc_path);
/* 1 when the game dispatch source or every BIOS backend is missing; 0 without a usable
 * configuration or project root. */
PSX_EXPORT int vavadadiz_codegen_host_sources_missing(const VavadadizCodegenConfig* config);

/* Remembers a disc the generator refused (exit code 3 with the refused flag); 0 forgets it. */
PSX_EXPORT void psx_setup_refusal_after_prepare(const char* disc_path, int exit_code, int refused_given_disc);

/* SHA-256 of a file: 0 with the digest in out, 1 when it cannot be opened, 2 when reading
 * or hashing fails. */
PSX_EXPORT int psx_sha256_file(const char* path, uint8_t out[32]);

PSX_END_DECLS

#endif
