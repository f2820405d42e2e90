// Opens of files in an strace log written with "-f -e trace=openat,prctl", told apart by thread:
// the replay identity's digest thread ("psx-digest", known by the name it gives itself) hashes
// the image beside the start's own opening.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vdz_test {

struct FileOpens {
    int opens = 0;        // by any thread but the digest thread
    int digest_opens = 0; // by the digest thread
    std::string lines;    // the log's lines for the file, for a failure message
};

class StraceOpens {
public:
    explicit StraceOpens(const std::filesystem::path& log);
    bool read() const { return read_; }
    // Successful opens of the file, named exactly as the program named it.
    FileOpens of(const std::filesystem::path& file) const;

private:
    bool read_ = false;
    std::vector<std::string> opens_;          // openat lines that did not fail with ENOENT
    std::vector<std::string> digest_threads_; // "<tid> " of each thread named psx-digest
};

} // namespace vdz_test
