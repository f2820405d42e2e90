// Temporary folder trees under the build folder that carry a hard link (or a copy) of the
// program, so that it finds its files beside and above itself as in a package.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace app_test {

class ProgramTree {
  public:
    ProgramTree() {
        const std::filesystem::path base = std::filesystem::path(VDZ_PROGRAM).parent_path() / "program_trees";
        std::filesystem::create_directories(base);
        std::string pattern = (base / "tree-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = std::filesystem::weakly_canonical(pattern);
    }
    ~ProgramTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ProgramTree(const ProgramTree&) = delete;
    ProgramTree& operator=(const ProgramTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& rel) const { return root_ / rel; }

    // Places the program at rel (a hard link where the file system allows one).
    std::filesystem::path place_program(const std::string& rel) const {
        const std::filesystem::path to = root_ / rel;
        std::filesystem::create_directories(to.parent_path());
        std::error_code ec;
        std::filesystem::create_hard_link(VDZ_PROGRAM, to, ec);
        if (ec) std::filesystem::copy_file(VDZ_PROGRAM, to);
        return to;
    }
    void write(const std::string& rel, const std::string& text) const {
        std::filesystem::create_directories((root_ / rel).parent_path());
        vdz_test::write_file(root_ / rel, text);
    }

  private:
    std::filesystem::path root_;
};

// Runs a placed program headless, without the hand-over to a locally built product.
inline vdz_test::ChildResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         std::vector<std::string> env = {}) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("VAVADADIZ_NO_FORWARD=1");
    env.push_back("PSX_HEADLESS=1");
    return vdz_test::run_child(argv, env);
}

} // namespace app_test
