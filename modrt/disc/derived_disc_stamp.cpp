/*
 * Decides whether a derived disc image can still be taken for the one recorded in a small
 * key=value file beside it. Measuring takes the image's size, modification time and digests of its
 * two ends; writing stores these with the fingerprint and hashes the caller supplies. Matching
 * measures again and compares both the stored fields and the caller's expectations, without
 * rehashing the whole image.
 */
#include "modrt/disc/derived_disc_stamp.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "machine/core/checksums.h"

namespace VAVAdadizV4 {
namespace fs = std::filesystem;

namespace {

// Gives a digest only for a full read: running past the end sets the stream's fail state and
// yields nullopt.
std::optional<std::string> hunk_digest(std::ifstream& in, uint64_t at, uint64_t length) {
    std::vector<uint8_t> bytes(length);
    in.seekg(std::streamoff(at));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length));
    if (!in || uint64_t(in.gcount()) != length) return std::nullopt;
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return psx::sha256_hex(digest);
}

// Splits at the first '=', so values may contain more of them; a repeated key keeps its last
// value, and a file that cannot be opened gives an empty map.
std::map<std::string, std::string> read_fields(const fs::path& file) {
    std::map<std::string, std::string> fields;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

} // namespace

fs::path derived_disc_stamp_path(const fs::path& disc) { return fs::path(disc.string() + ".stamp"); }

// Leaves the fingerprint, decoder hash and whole-image hash unmeasured; the caller has to supply
// them before writing a stamp.
std::optional<DerivedDiscStamp> measure_derived_disc(const fs::path& disc) {
    struct stat st {};
    if (stat(disc.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    DerivedDiscStamp s;
    s.output_size = uint64_t(st.st_size);
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::ifstream in(disc, std::ios::binary);
    if (!in) return std::nullopt;
    // Capping at the file size keeps the tail offset from wrapping below zero. With a hunk of 100
    // and a file of 60 bytes, both digests cover bytes 0 to 59.
    const uint64_t hunk = std::min(s.output_size, kDerivedDiscHunk);
    std::optional<std::string> head = hunk_digest(in, 0, hunk), tail = hunk_digest(in, s.output_size - hunk, hunk);
    if (!head || !tail) return std::nullopt;
    s.head_sha256 = *head;
    s.tail_sha256 = *tail;
    return s;
}

bool write_derived_disc_stamp(const fs::path& disc, const DerivedDiscStamp& stamp, std::string& why) {
    const fs::path final_path = derived_disc_stamp_path(disc);
    // The temporary sits in the same directory, so the rename replaces the stamp in one step; the
    // process id keeps concurrent writers apart.
    const fs::path temp = fs::path(final_path.string() + ".tmp." + std::to_string(getpid()));
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "fingerprint=" << stamp.fingerprint << "\ndecoder_sha256=" << stamp.decoder_sha256
            << "\noutput_size=" << stamp.output_size << "\noutput_sha256=" << stamp.output_sha256
            << "\nhead_sha256=" << stamp.head_sha256 << "\ntail_sha256=" << stamp.tail_sha256
            << "\nmtime_ns=" << stamp.mtime_ns << "\n";
        // Pushes buffered text out so that a write error shows in the check below, before anything
        // is published.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            why = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, final_path, ec);
    if (ec) {
        why = "cannot publish " + final_path.string() + ": " + ec.message();
        // This call overwrites ec, so the message has to be built first.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

bool derived_disc_stamp_matches(const fs::path& disc, const DerivedDiscStamp& want) {
    std::map<std::string, std::string> f = read_fields(derived_disc_stamp_path(disc));
    const std::optional<DerivedDiscStamp> now = measure_derived_disc(disc);
    if (!now || f.empty()) return false;
    // Indexing a missing key yields an empty string, which fails against a nonempty expectation.
    if (f["fingerprint"] != want.fingerprint || f["output_sha256"] != want.output_sha256) return false;
    // An empty expected decoder hash means any decoder is accepted.
    if (!want.decoder_sha256.empty() && f["decoder_sha256"] != want.decoder_sha256) return false;
    return f["output_size"] == std::to_string(want.output_size) && now->output_size == want.output_size &&
           f["head_sha256"] == now->head_sha256 && f["tail_sha256"] == now->tail_sha256 &&
           f["mtime_ns"] == std::to_string(now->mtime_ns);
}

} // namespace VAVAdadizV4
