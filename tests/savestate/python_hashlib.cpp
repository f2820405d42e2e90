/*
 * Runs short Python scripts in a child process, so that expected digests come from hashlib and not
 * from the C++ code. The helpers hand file paths over as separate arguments, so a path needs no
 * quoting, and python() returns the printed text without its line end.
 */
#include "python_hashlib.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace route_test {

std::string python(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv{vdz_test::python_interpreter(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    const vdz_test::ChildResult r = vdz_test::run_child(argv);
    // A failed child is reported here but its output is still returned; an ASSERT would not
    // compile in a function that returns a value.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string hashlib_file_sha256(const std::string& path) {
    return python("import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())", {path});
}

std::string hashlib_cue_digest(const std::string& cue, const std::vector<std::string>& tracks) {
    std::vector<std::string> args{cue};
    args.insert(args.end(), tracks.begin(), tracks.end());
    return python("import hashlib,sys\n"
                  "h=lambda p: hashlib.sha256(open(p,'rb').read()).hexdigest()\n"
                  "t=h(sys.argv[1])+''.join('\\n'+h(p) for p in sys.argv[2:])\n"
                  "print(hashlib.sha256(t.encode()).hexdigest())",
                  args);
}

std::string hashlib_fingerprint(const std::string& path) {
    // A file of 65,536 bytes or fewer is hashed once. One of 65,537 gives 131,072 bytes of input,
    // the two halves overlapping in the file.
    return python("import hashlib,sys\n"
                  "d=open(sys.argv[1],'rb').read()\n"
                  "b=d[:65536]+(d[-65536:] if len(d)>65536 else b'')\n"
                  "print(hashlib.sha256(b).hexdigest()[:16])",
                  {path});
}

std::vector<FileHashes> hashlib_files(const std::vector<std::string>& paths) {
    const std::string out = python("import hashlib,sys\n"
                                   "for p in sys.argv[1:]:\n"
                                   "  d=open(p,'rb').read()\n"
                                   "  b=d[:65536]+(d[-65536:] if len(d)>65536 else b'')\n"
                                   "  print(hashlib.sha256(d).hexdigest(), hashlib.sha256(b).hexdigest()[:16])",
                                   paths);
    std::vector<FileHashes> hashes;
    size_t at = 0;
    // A row is 64 + 1 + 16 = 81 characters, 82 with its line feed. The last line feed is already
    // trimmed, so two rows have 163 characters and the second still fits: 82 + 81.
    while (at + 81 <= out.size()) {
        hashes.push_back({out.substr(at, 64), out.substr(at + 65, 16)});
        at += 82;
    }
    EXPECT_EQ(hashes.size(), paths.size()) << out;
    // Keeps one element per path even after a failure, so callers can index the result.
    hashes.resize(paths.size());
    return hashes;
}

} // namespace route_test
