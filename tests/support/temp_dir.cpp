/*
 * Manages scratch directories and the working directory by scope, and reads and writes whole files
 * in binary mode. The destructors use the error_code overloads, so a failed cleanup is ignored
 * instead of thrown. The string helpers report no failure, and read_file gives an empty string for
 * a file it cannot open.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vdz_test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vdz-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// The old directory is saved before the change. Nested objects must end in reverse order to get
// back to the first one.
ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    const std::string text = read_file(p);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        // On a last line without '\n', end is npos and substr clamps the huge count to the rest.
        // "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

} // namespace vdz_test
