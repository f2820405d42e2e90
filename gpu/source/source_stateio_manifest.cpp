/*
 * Builds the whole manifest as JSON text in memory, then writes it to a file it has just created.
 * The Json helper places the commas and escapes string values, digest fields are read within their
 * bounds, and a failed write or close has the file removed again.
 */
#include "gpu/source/source_stateio_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t kStatePathLimit = 4096;

// JSON string contents: control characters as \u00XX, quote and backslash escaped.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += ch;
        }
    }
    return out;
}

// A fixed digest field, never read past its end even when it lacks a terminator.
std::string_view field(const char (&f)[SOURCE_STATEIO_DIGEST_TEXT]) { return {f, strnlen(f, sizeof f)}; }

std::string_view or_none(std::string_view v) { return v.empty() ? std::string_view("none") : v; }

struct Json {
    std::string text = "{\n";
    bool first = true;
    // The comma goes before every key but the first, so none trails the last. Keys are written
    // unescaped and must not need escaping.
    void key(const char* k) {
        if (!first) text += ",\n";
        first = false;
        text += "  \"";
        text += k;
        text += "\": ";
    }
    void str(const char* k, std::string_view v) {
        key(k);
        text += '"';
        text += escaped(v);
        text += '"';
    }
    void num(const char* k, unsigned long long v) {
        key(k);
        text += std::to_string(v);
    }
    std::string finish() { return text + "\n}\n"; }
};

bool write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        // An interrupted call is repeated from the same place; a short write moves done on and the
        // loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

extern "C" int source_tas_stateio_manifest_write(const char* manifest_path, const SourceStateioSaveInfo* info,
                                                 const char* state_path, const char* state_digest) {
    if (!manifest_path || !info || !state_path || std::strlen(state_path) > kStatePathLimit) return 0;
    char ram[17];
    std::snprintf(ram, sizeof ram, "%016llX", static_cast<unsigned long long>(info->ram_digest));
    Json j;
    j.str("schema", "psx-tas-stateio-v3");
    j.num("frame", info->frame);
    j.num("requested_frame", info->requested_frame ? info->requested_frame : info->frame);
    j.num("input_consumed", info->input_consumed);
    j.num("cycle", info->cycle);
    j.str("ram_digest", ram);
    j.num("bios_checksum", info->bios_checksum);
    j.num("entry_pc", info->entry_pc);
    j.str("state_path", state_path);
    // A null state digest becomes an empty string, unlike empty card and observer digests, which
    // are written as "none".
    j.str("state_sha256", state_digest ? state_digest : "");
    j.num("state_bytes", info->state_bytes);
    j.str("config_digest", field(info->config_digest));
    j.str("exe_sha256", field(info->exe_sha256));
    j.str("route_sha256", field(info->route_sha256));
    j.str("compatibility", "psx-tas-v16-memory-control");
    j.str("card1_sha256", or_none(field(info->card1_sha256)));
    j.str("card2_sha256", or_none(field(info->card2_sha256)));
    j.str("input_observer_sha256", or_none(field(info->input_observer_sha256)));
    j.num("disc_number", info->disc_number);
    const std::string text = j.finish();

    // O_EXCL makes an existing path fail here, before anything is written, so the unlink below is
    // reached with a file this call created.
    const int fd = ::open(manifest_path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    const bool written = write_all(fd, text);
    // Runs even after a failed write, so the descriptor is not leaked. A failing close counts as
    // failure because it can report a late write error.
    const bool closed = ::close(fd) == 0;
    if (written && closed) return 1;
    // Ours alone, and incomplete: a half manifest must not pass for a whole one.
    ::unlink(manifest_path);
    return 0;
}
