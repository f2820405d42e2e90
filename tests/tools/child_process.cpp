/*
 * Adapts the shared child runner to this namespace's result type, and reads and writes whole
 * binary files, throwing std::runtime_error when one cannot be used.
 */
#include "tests/tools/child_process.h"

#include "support/child_process.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vdz_tools_test {

namespace fs = std::filesystem;

ChildResult run_child(const std::vector<std::string>& argv, const fs::path&) {
    vdz_test::ChildResult c = vdz_test::run_child(argv);
    // Status 127 with both streams empty is taken to mean that argv[0] never started. With any
    // output, 127 is passed back as the child's own status.
    if (c.exit_status == 127 && c.out.empty() && c.err.empty()) throw std::runtime_error("cannot start " + argv[0]);
    return ChildResult{c.exit_status, std::move(c.out), std::move(c.err)};
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace vdz_tools_test
