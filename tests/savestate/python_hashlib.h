// Expected digests from Python's hashlib, run as a child process with an argument vector.
#pragma once

#include <string>
#include <vector>

namespace route_test {

// Runs python3 -c script with args; its standard output without the trailing line feed.
std::string python(const std::string& script, const std::vector<std::string>& args);
// SHA-256 of a whole file, in lower-case hex.
std::string hashlib_file_sha256(const std::string& path);
// The disc digest of a cue sheet: SHA-256 over hex(SHA-256(cue)), then "\n" + hex per track.
std::string hashlib_cue_digest(const std::string& cue, const std::vector<std::string>& tracks);
// The cache fingerprint: the first 8 bytes of SHA-256 over the first and (for files past
// 64 KiB) the last 64 KiB, in hex.
std::string hashlib_fingerprint(const std::string& path);
// Both for several files in one run of Python: {sha256, fingerprint} per path.
struct FileHashes {
    std::string sha256, fingerprint;
};
std::vector<FileHashes> hashlib_files(const std::vector<std::string>& paths);

} // namespace route_test
