#include "config/toml_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>

namespace VAVAdadizV4 {

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    // The second byte's range is what rules out overlong forms (E0, F0),
    // surrogates (ED) and code points past U+10FFFF (F4).
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

std::size_t find_invalid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

toml::value parse_toml_text(const std::string& text, const std::string& source_name) {
    const std::size_t bad = find_invalid_utf8(text);
    if (bad != std::string_view::npos) {
        const auto before = text.begin() + static_cast<std::ptrdiff_t>(bad);
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), before, '\n'));
        const std::size_t last_lf = bad == 0 ? std::string::npos : text.rfind('\n', bad - 1);
        const std::size_t column = last_lf == std::string::npos ? bad + 1 : bad - last_lf;
        throw toml::syntax_error(fmt::format("{}:{}:{}: byte 0x{:02X} is not part of a valid UTF-8 character; a TOML "
                                             "file must be UTF-8 text",
                                             source_name, line, column, static_cast<unsigned char>(text[bad])),
                                 toml::source_location());
    }
    std::istringstream in(text);
    return toml::parse(in, source_name);
}

toml::value parse_toml_file(const std::filesystem::path& path) {
    const auto fail = [&](const char* what, int err) {
        return std::runtime_error(fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(err)));
    };
    // Non-blocking, so that a pipe put in the file's place cannot stall the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw fail("open", errno);
    std::string text;
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(fmt::format("cannot read {}: not a regular file", path.string()));
    } else {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                text.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                err = errno;
                break;
            }
        }
    }
    ::close(fd);
    if (err) throw fail("read", err);
    return parse_toml_text(text, path.string());
}

} // namespace VAVAdadizV4
