/*
 * Scans the log once in the constructor, keeping the openat lines and the digest threads'
 * prefixes, and answers of() from those lists. Threads are told apart only in of(), so an open
 * logged before its thread took its name is still counted as the digest's.
 */
#include "support/strace_opens.h"

#include <fstream>

namespace vdz_test {

StraceOpens::StraceOpens(const std::filesystem::path& log) {
    std::ifstream in(log);
    read_ = bool(in);
    for (std::string line; std::getline(in, line);) {
        // Without its closing parenthesis: under load strace splits a call into an
        // "<unfinished ...>" line and a "resumed" one.
        if (line.find("prctl(PR_SET_NAME, \"psx-digest\"") != std::string::npos)
            digest_threads_.push_back(line.substr(0, line.find(' ') + 1));
        if (line.find("openat(") != std::string::npos && line.find("ENOENT") == std::string::npos)
            opens_.push_back(line);
    }
}

FileOpens StraceOpens::of(const std::filesystem::path& file) const {
    // The quotes make the whole path match: "/a/game" does not match "/a/game.cue".
    const std::string quoted = "\"" + file.string() + "\"";
    FileOpens r;
    for (const std::string& line : opens_) {
        if (line.find(quoted) == std::string::npos) continue;
        bool digest = false;
        // The prefix ends in a space, so thread "12 " does not claim a line of thread 123.
        for (const std::string& tid : digest_threads_) digest = digest || line.rfind(tid, 0) == 0;
        ++(digest ? r.digest_opens : r.opens);
        r.lines += line + "\n";
    }
    return r;
}

} // namespace vdz_test
