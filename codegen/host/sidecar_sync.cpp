// Side files that the product reads at start: disc.cfg and settings.toml from the project.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "codegen/host/host_handover.h"
#include "codegen/host/host_state.h"
#include "codegen/host/host_text.h"

namespace codegen_host {
namespace {

constexpr size_t kDiscCfgMaxBytes = 8239;

// Fills src with the file in the project root and dst with the one beside the product executable.
// Both buffers must hold cap bytes. Fails when no project root is set.
bool product_side_paths(const char* product_exe, const char* name, char* src, char* dst, size_t cap) {
    const CodegenHostState& s = host_state();
    char product_dir[1100];
    return s.project_root[0] && product_exe && *product_exe && join_path(src, cap, s.project_root, name) &&
           dir_of(product_dir, sizeof product_dir, product_exe) && join_path(dst, cap, product_dir, name);
}

// Copies until read reports the end of the file. After a partial write the inner loop resumes at
// done, so no bytes are lost or repeated.
bool copy_fd(int in, int out) {
    char piece[16384];
    for (;;) {
        ssize_t n = ::read(in, piece, sizeof piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, piece + done, (size_t)(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

} // namespace

// An existing product file is kept when its first byte is anything but a line end. An empty one,
// or one starting with a blank line, is filled from the project.
void sync_project_disc_cfg_to_product(const char* product_exe) {
    char src[1400], dst[1400];
    if (!product_side_paths(product_exe, "disc.cfg", src, dst, sizeof src) || same_file(src, dst)) return;
    if (FILE* existing = std::fopen(dst, "rb")) {
        int first = std::fgetc(existing);
        std::fclose(existing);
        if (first != EOF && first != '\n' && first != '\r') return; // the product has its own choice
    }
    FILE* f = std::fopen(src, "rb");
    if (!f) return;
    // One byte more than the limit is requested, so a file that is too long shows up as n = 8240.
    std::string text(kDiscCfgMaxBytes + 1, '\0');
    size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    // A longer file would be cut inside a path: leave the product alone instead.
    if (n > kDiscCfgMaxBytes) return;
    text.resize(n);
    while (!text.empty() && (text.back() == '\t' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // write_line_file removes its target when given an empty text, so a blank project file must
    // stop here.
    if (!text.empty()) write_line_file(dst, text.c_str());
}

void sync_project_settings_to_product(const char* product_exe) {
    char src[1400], dst[1400];
    if (!product_side_paths(product_exe, "settings.toml", src, dst, sizeof src) || same_file(src, dst)) return;
    int in = ::open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    struct stat st;
    // lstat does not follow links, so even a dangling symbolic link at dst counts as present and
    // is left alone.
    if (::lstat(dst, &st) == 0) {
        ::close(in);
        return;
    }
    std::string tmp = std::string(dst) + ".setup.tmp";
    // O_EXCL makes a second copier give up rather than write into the same temporary file.
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return;
    }
    bool ok = copy_fd(in, out);
    ::close(in);
    if (::close(out) != 0) ok = false;
    // link() never replaces: a settings.toml that appeared meanwhile wins.
    if (ok) ::link(tmp.c_str(), dst);
    ::unlink(tmp.c_str());
}

} // namespace codegen_host
