/*
 * Creates temporaries that carry their writer's pid and later removes those whose writer is gone.
 * The sweep parses each name back into a pid, in the current form and on request the older one,
 * and asks the system whether that process exists. A parse result of 0 means the name is not a
 * temporary, and such a file is left alone.
 */
#include "machine/core/writer_temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace psx {

namespace {

// Shared by all threads of the process; it starts at 1 because the parsers reject 0 as a number.
std::atomic<std::uint64_t> s_next_temporary{1};

// Digits only, no sign, no leading zero; 0 when the text is not one.
std::uint64_t decimal(std::string_view text) {
    // Any 19 digits fit in 64 bits, so the conversion cannot overflow.
    if (text.empty() || text.size() > 19 || text[0] == '0') return 0;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Signal 0 delivers nothing and only tests for the process. An error other than ESRCH, such as
// EPERM for another user's process, counts as alive so that its file is kept.
bool writer_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

int open_writer_temporary(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temporary) {
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = target;
        temporary += ".tmp." + pid + "." + std::to_string(s_next_temporary.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a name already taken, perhaps left by a dead process that had the same pid, is
        // worth another number; other errors go straight to the caller with errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

pid_t writer_temporary_pid(std::string_view name, std::string_view stem) {
    constexpr std::string_view kMarker = ".tmp.";
    std::size_t at = stem.size();
    if (stem.empty()) {
        // The last marker is taken, since the target's own name may contain ".tmp." too.
        at = name.rfind(kMarker);
        if (at == std::string_view::npos || at == 0) return 0;
    } else if (name.substr(0, stem.size()) != stem) {
        return 0;
    }
    if (name.compare(at, kMarker.size(), kMarker) != 0) return 0;
    std::string_view rest = name.substr(at + kMarker.size());
    const std::size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        // For "a.bin.tmp.412.7" rest is "412.7": 7 must be a valid number, then 412 is the pid.
        // "412.7.1" fails because "7.1" is not all digits.
        if (decimal(rest.substr(dot + 1)) == 0) return 0;
        rest = rest.substr(0, dot);
    }
    const std::uint64_t pid = decimal(rest);
    // The bound keeps the cast positive; kill() treats zero and negative values as process groups.
    return pid > 0 && pid <= 0x3FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

pid_t older_writer_temporary_pid(std::string_view name, std::string_view stem) {
    constexpr std::string_view kSuffix = ".tmp";
    // The length test comes first so that the stem, its dot and the suffix cannot overlap in the
    // cuts below.
    if (stem.empty() || name.size() <= stem.size() + 1 + kSuffix.size() || name.substr(0, stem.size()) != stem ||
        name[stem.size()] != '.' || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return 0;
    // With stem "s", "s.412.7.tmp" leaves "412.7".
    const std::string_view middle = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - kSuffix.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || decimal(middle.substr(dot + 1)) == 0) return 0;
    const std::uint64_t pid = decimal(middle.substr(0, dot));
    return pid > 0 && pid <= 0x3FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

void remove_dead_writers_temporaries(const std::filesystem::path& folder, std::string_view stem, TemporarySweep& sweep,
                                     TemporaryForms forms) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened or read further ends the sweep quietly.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        pid_t pid = writer_temporary_pid(name, stem);
        if (pid == 0 && forms == TemporaryForms::current_and_older) pid = older_writer_temporary_pid(name, stem);
        if (pid == 0 || pid == ::getpid() || writer_alive(pid)) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link with a matching name is skipped.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(it->path().c_str()) != 0) continue;
        // Counted only once unlink has succeeded.
        ++sweep.files;
        sweep.bytes += static_cast<std::uintmax_t>(st.st_size);
    }
}

std::string temporary_sweep_text(const TemporarySweep& sweep) {
    return std::to_string(sweep.files) + (sweep.files == 1 ? " file, " : " files, ") + std::to_string(sweep.bytes) +
           " bytes";
}

} // namespace psx
