// A decoder with xdelta3's decode command line for tests: "-f -n -d -s <source> <patch>
// <output>". Its patch is text, one command a line: "exit N" ends with status N before
// writing; "hang" writes its pid to FAKE_XDELTA3_PIDFILE and waits to be killed; "edit OFFSET HEX" writes the
// source with those bytes replaced. Each run appends its argument vector to FAKE_XDELTA3_LOG,
// and with FAKE_XDELTA3_FDS writes there the descriptors it was started with, one a line.
#include <dirent.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Read before this program opens anything of its own.
std::vector<std::string> inherited_descriptors() {
    std::vector<std::string> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return {"cannot list /proc/self/fd"};
    const std::string own = std::to_string(dirfd(dir));
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != own) fds.push_back(name);
    }
    closedir(dir);
    return fds;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* fds_file = std::getenv("FAKE_XDELTA3_FDS")) {
        const std::vector<std::string> fds = inherited_descriptors();
        std::ofstream out(fds_file);
        for (const std::string& fd : fds) out << fd << "\n";
    }
    if (const char* log = std::getenv("FAKE_XDELTA3_LOG")) {
        std::ofstream out(log, std::ios::app);
        for (int i = 1; i < argc; ++i) out << (i > 1 ? " " : "") << argv[i];
        out << "\n";
    }
    if (argc != 8 || std::string(argv[1]) != "-f" || std::string(argv[2]) != "-n" || std::string(argv[3]) != "-d" ||
        std::string(argv[4]) != "-s")
        return 2;
    std::ifstream source_in(argv[5], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(source_in)), std::istreambuf_iterator<char>());
    std::ifstream patch(argv[6]);
    std::string line;
    while (std::getline(patch, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "exit") {
            int status = 0;
            words >> status;
            return status;
        }
        if (command == "hang") {
            std::ofstream(argv[7]) << "partial";
            if (const char* pidfile = std::getenv("FAKE_XDELTA3_PIDFILE")) {
                const std::string temp = std::string(pidfile) + ".part";
                std::ofstream(temp) << getpid() << "\n";
                std::rename(temp.c_str(), pidfile);
            }
            for (;;) pause();
        }
        if (command == "edit") {
            size_t offset = 0;
            std::string hex;
            words >> offset >> hex;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.at(offset + i / 2) = char(std::stoi(hex.substr(i, 2), nullptr, 16));
        }
    }
    std::ofstream out(argv[7], std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
