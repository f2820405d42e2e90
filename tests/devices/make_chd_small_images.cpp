// Makes the CHD suite's small images once per build: for each case of one mode and fill,
// the .bin and its cue sheet, chdman's CHD of them and what chdman made of it (<name>.made).
// Usage: make_chd_small_images <folder> <mode1|mode2> <fill>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "chd_small_cases.h"

using namespace chd_small;
namespace fs = std::filesystem;

namespace {

// The bytes go to a .tmp sibling first and only the rename puts them under the final name, so a
// write that fails returns false and leaves whatever stood at path as it was.
bool write_file(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    // The scope above has closed the stream by now, so the rename moves a finished file.
    fs::rename(tmp, path, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <mode1|mode2> <fill>\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    const std::string mode = argv[2], fill = argv[3];
    std::error_code ec;
    fs::create_directories(dir, ec);
    int made = 0;
    for (const SmallCase& c : small_cases()) {
        // One run takes a single mode and fill. A misspelt argument matches no case and ends in
        // the made == 0 exit below.
        if ((c.mode1 ? "mode1" : "mode2") != mode || fill_name(c.fill) != fill) continue;
        const std::string name = case_name(c);
        const std::vector<uint8_t> bin = make_bin(c.sectors, c.fill, c.mode1);
        const fs::path cue = dir / (name + ".cue");
        if (!write_file(dir / (name + ".bin"), std::string(bin.begin(), bin.end())) ||
            !write_file(cue, cue_text(name + ".bin", c.mode1))) {
            std::fprintf(stderr, "make_chd_small_images: %s: cannot write the image\n", name.c_str());
            return 1;
        }
        const auto [run, image] = chdman_createcd(cue, dir, name, c.codec);
        bool reads = false;
        // A chdman failure does not stop the run: its exit status and output go into the record,
        // reads stays false and the loop goes on.
        if (run.exit_status == 0) {
            reads = chdman_reads(image);
            if (image != chd_path(dir, name)) fs::rename(image, chd_path(dir, name), ec);
            if (ec) {
                std::fprintf(stderr, "make_chd_small_images: %s: %s\n", name.c_str(), ec.message().c_str());
                return 1;
            }
        }
        // Line one is the exit status, line two is 1 or 0 for whether chdman could read the image,
        // and the rest is its output and error text.
        const std::string record =
            std::to_string(run.exit_status) + "\n" + (reads ? "1" : "0") + "\n" + run.out + run.err;
        if (!write_file(made_path(dir, name), record)) {
            std::fprintf(stderr, "make_chd_small_images: %s: cannot write its record\n", name.c_str());
            return 1;
        }
        ++made;
    }
    // Exit code 2 means wrong arguments, as in the usage check, while 1 means a file could not be
    // written or renamed.
    if (made == 0) {
        std::fprintf(stderr, "make_chd_small_images: no case is %s %s\n", mode.c_str(), fill.c_str());
        return 2;
    }
    return 0;
}
