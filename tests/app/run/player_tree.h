// The program as a player installs it: the binary with its game.toml and compiled code
// beside it, run headless in its own folder until a line appears, then ended as a player
// ends it (SIGINT).
#pragma once

#include <signal.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "program_tree.h"
#include "support/running_child.h"

struct PlayerTree {
    app_test::ProgramTree tree;
    std::filesystem::path program = tree.place_program("vavadadiz");
    PlayerTree() {
        namespace fs = std::filesystem;
        fs::copy_file(fs::path(VDZ_BINARY_DIR) / "vavadadiz.game.toml", tree / "vavadadiz.game.toml");
        // The compiled code the build made (not what runs in the build folder compiled since).
        fs::copy(fs::path(VDZ_BINARY_DIR) / "demo" / "shards", tree / "cache", fs::copy_options::recursive);
    }
    vdz_test::ChildResult run_until(const std::string& line) const {
        vdz_test::RunningChild child({"env", "-C", tree.root().string(), program.string(), "--headless"},
                                     {"VAVADADIZ_NO_FORWARD=1"});
        EXPECT_TRUE(child.wait_for_error_output(line)) << child.out() << child.err();
        child.send(SIGINT);
        return child.finish();
    }
};
