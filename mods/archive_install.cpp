// Installing one package version from a ZIP archive: the archive's outer records are
// checked on the bytes before libzip sees them (so its entry count and the expanded total
// are bounded), every entry is extracted into a private staging folder and checked, and
// the folder is published under "installed" with one rename.
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "machine/core/checksums.h"
#include "mods/mod_package_manager.h"
#include "mods/package_files.h"

namespace VAVAdadizV4 {

namespace fs = std::filesystem;

namespace {

// The low bytes of the signature come first on disk, as 50 4b 05 06, which le32 reads back as
// 0x06054b50. The end record has 22 fixed bytes and a 16-bit comment length, so a comment runs to
// at most 65,535 bytes. The last two limits are this installer's own: 4096 entries and 268,435,456
// expanded bytes (256 MiB) for the whole archive.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint64_t kEndRecordBytes = 22;
constexpr std::uint64_t kLongestComment = 65'535;
constexpr std::uint64_t kMostEntries = 4096;
constexpr std::uint64_t kMostExpandedBytes = 268'435'456;

// Returns false so that a check can set its message and leave in one statement; a null error drops
// the text but still fails.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Neither reader checks bounds: the caller must know that two or four bytes are there. The shift
// binds tighter than the "|", so each high part is moved up before it is merged.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// Where the end of central directory record starts: at size - 22 when it is there, else
// the nearest signature before it within the reach of the longest comment.
bool find_end_record(const std::vector<std::uint8_t>& bytes, std::uint64_t& at) {
    // Needs at least 22 bytes, or the subtraction wraps; install_archive refuses shorter files
    // before it calls this.
    const std::uint64_t size = bytes.size();
    const std::uint64_t last = size - kEndRecordBytes;
    if (le32(&bytes[last]) == kEndSignature) {
        at = last;
        return true;
    }
    // The reach is capped by the file size, so pos cannot drop below 0. With 100 bytes, last is 78
    // and the walk can go back to offset 0; with 100,000 bytes, last is 99,978 and the walk stops
    // at 34,443.
    const std::uint64_t reach = std::min<std::uint64_t>(size, kEndRecordBytes + kLongestComment) - kEndRecordBytes;
    for (std::uint64_t step = 1; step <= reach; ++step) {
        const std::uint64_t pos = last - step;
        if (le32(&bytes[pos]) == kEndSignature) {
            at = pos;
            return true;
        }
    }
    return false;
}

// One file or folder of the archive. The local header offset comes from this file's own walk of
// the central directory, the other values from libzip's stat of the same index.
struct ArchiveEntry {
    std::uint64_t index = 0;
    std::uint64_t local_header = 0;
    std::string name; // backslashes turned into "/"
    bool directory = false;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
};

// zip_discard drops the handle without writing anything back, and also releases the source the
// archive took over when it was opened.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

// Opens the archive's bytes, which must outlive it, read-only.
Archive open_archive(const std::vector<std::uint8_t>& bytes) {
    // The 0 passed with the buffer tells libzip not to free it, so the bytes stay the caller's. A
    // successful open hands the source to the archive; after a failed open it is still ours and
    // has to be freed here. Error details are dropped, and the caller just sees a null archive.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) return nullptr;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) zip_source_free(source);
    return Archive(archive);
}

// Where each entry's local header starts, from the central directory's own records (libzip
// keeps these to itself).
bool local_header_offsets(const std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint64_t count,
                          std::vector<std::uint64_t>& offsets, std::string* error) {
    // Appends one offset per record, in directory order, so offsets[i] belongs to libzip's entry
    // i. A record has 46 fixed bytes, then a name, an extra field and a comment whose lengths sit
    // at 28, 30 and 32. With the 13-byte name "manifest.toml" and nothing else, the next record
    // starts 59 bytes on.
    for (std::uint64_t i = 0; i < count; ++i) {
        // The min keeps the subtraction from wrapping when the position lies past the end; such a
        // position leaves 0 bytes and fails the test for 46.
        if (bytes.size() - std::min<std::uint64_t>(at, bytes.size()) < 46 || le32(&bytes[at]) != 0x02014b50)
            return fail(error, "ZIP entry record is invalid");
        offsets.push_back(le32(&bytes[at + 42]));
        at += 46 + std::uint64_t(le16(&bytes[at + 28])) + le16(&bytes[at + 30]) + le16(&bytes[at + 32]);
        if (at > bytes.size()) return fail(error, "ZIP entry name is truncated");
    }
    return true;
}

// Steps through the archive's directory as libzip read it, in its order.
bool list_entries(zip_t* archive, const std::vector<std::uint64_t>& local_headers, std::vector<ArchiveEntry>& entries,
                  std::string* error) {
    // Indexing by local_headers relies on the caller having matched libzip's entry count with the
    // end record's count.
    const std::uint64_t count = local_headers.size();
    constexpr zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // Running total of declared sizes. Testing a size alone before adding it keeps the sum from
    // wrapping. Two entries of 200,000,000 bytes pass one by one, but the second brings the total
    // to 400,000,000 and the archive is refused.
    std::uint64_t expanded = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW gives the name's bytes as stored, with no character set conversion. The
        // valid mask is tested because libzip may leave fields unset, and the code below reads all
        // of these.
        if (zip_stat_index(archive, i, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & needed) != needed || !st.name)
            return fail(error, "ZIP entry record is invalid");
        if (st.encryption_method != ZIP_EM_NONE) return fail(error, "encrypted ZIP entries are not supported");
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            return fail(error, "ZIP compression method is not supported");
        ArchiveEntry entry;
        entry.index = i;
        entry.local_header = local_headers[i];
        entry.name = st.name;
        // Backslashes are turned before the directory test and the path check, so "data\" counts
        // as a folder and "..\x" is judged as "../x".
        for (char& c : entry.name)
            if (c == '\\') c = '/';
        entry.directory = !entry.name.empty() && entry.name.back() == '/';
        // The trailing slash is taken off for the check alone; the entry keeps it in its name.
        const std::string checked = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        if (!safe_archive_name(checked)) return fail(error, "unsafe ZIP path: " + entry.name);
        // Sizes past 32 bits only come from a ZIP64 record; they count the same.
        if (st.size > kMostExpandedBytes || (expanded += st.size) > kMostExpandedBytes)
            return fail(error, "expanded archive exceeds the size limit");
        entry.method = st.comp_method;
        entry.crc = st.crc;
        entry.compressed_size = st.comp_size;
        entry.size = st.size;
        entries.push_back(std::move(entry));
    }
    return true;
}

// Writes all of data or returns false. An interrupted write is repeated, a short write goes on
// from where it stopped, and a result of 0 counts as failure so the loop cannot spin. An empty
// entry skips the loop and leaves an empty file.
bool write_whole(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += std::size_t(n);
    }
    // close comes first in the expression so the descriptor is released even after a failed write;
    // its own failure counts too, as some file systems report write errors there.
    return ::close(fd) == 0 && ok;
}

// Writes one entry below staging. Its name must have passed list_entries, since it is joined to
// the folder as it stands. File contents go out as plain files with mode 0644 before the umask;
// types and permissions recorded in the archive are not applied.
bool extract_entry(zip_t* archive, const std::vector<std::uint8_t>& bytes, const ArchiveEntry& entry,
                   const fs::path& staging, std::string* error) {
    const fs::path target = staging / entry.name;
    std::error_code ec;
    // A folder that an earlier file's parent already created is no error to create_directories, so
    // entries may come in either order.
    if (entry.directory) {
        fs::create_directories(target, ec);
        if (ec) return fail(error, "cannot create archive directory: " + ec.message());
        return true;
    }
    // The offset began as a 32-bit value, so adding 30 in 64 bits cannot wrap. The local header
    // has its own name and extra lengths, at 26 and 28, which may differ from the central
    // directory's; the payload start has to be worked out from these.
    const std::uint64_t local = entry.local_header;
    if (local + 30 > bytes.size() || le32(&bytes[local]) != 0x04034b50) return fail(error, "ZIP local entry is invalid");
    const std::uint64_t data_start = local + 30 + le16(&bytes[local + 26]) + le16(&bytes[local + 28]);
    if (data_start + entry.compressed_size > bytes.size()) return fail(error, "ZIP entry payload is invalid");
    const bool stored = entry.method == ZIP_CM_STORE;
    if (stored && entry.compressed_size != entry.size) return fail(error, "stored ZIP entry has inconsistent size");
    // The message for a failed or short read depends on the method, as a stored entry involves no
    // inflating.
    const std::string unreadable = stored ? "ZIP entry payload is invalid" : "cannot inflate ZIP entry: " + entry.name;
    const std::string mismatch = "ZIP entry checksum failed: " + entry.name;

    EntryReader reader(zip_fopen_index(archive, entry.index, 0));
    if (!reader) return fail(error, "ZIP local entry is invalid");
    // One byte past the declared size tells an entry that runs long.
    std::vector<std::uint8_t> data(std::size_t(entry.size) + 1);
    std::size_t got = 0;
    // zip_fread may return less than asked, so it is called until the entry ends or the buffer is
    // full. For a declared size of 10 the buffer holds 11: got ends at 10 for a matching entry,
    // below 10 for a short one and at 11 for a long one.
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(reader.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            // libzip checks the CRC itself on reaching the entry's end; that error is given the
            // same text as the comparison below.
            const bool crc = zip_error_code_zip(zip_file_get_error(reader.get())) == ZIP_ER_CRC;
            return fail(error, crc ? mismatch : unreadable);
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got != entry.size) return fail(error, unreadable);
    reader.reset();
    if (crc32_compute(data.data(), got) != entry.crc) return fail(error, mismatch);

    // An archive may list "data/a.bin" without an entry for "data/", so the parent is created here
    // when needed.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(error, "cannot create archive parent directory: " + ec.message());
    if (!write_whole(target, data.data(), got)) return fail(error, "cannot extract archive entry: " + entry.name);
    return true;
}

// Removes the staging folder on every way out but a publish.
class StagingFolder {
  public:
    // Takes charge of a folder that already exists; copying is disabled because two owners would
    // both delete it.
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    void published() { path_.clear(); }

  private:
    fs::path path_;
};

// Looks at the path itself without following a symlink, so a dangling link counts as existing. A
// lookup that fails for another reason, such as missing permission, also counts, because its type
// is not not_found.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// A version texts becomes one folder name: no separators, nothing that climbs out.
bool version_names_one_folder(const std::string& version, const fs::path& id_folder) {
    // The length 3 puts the NUL into the search set; without it the string would end at the
    // backslash.
    if (version.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    // For the version "1.0" the parent is the id folder and it passes; ".." normalises to the
    // folder above, whose parent differs, and is refused.
    return (id_folder / version).lexically_normal().parent_path() == id_folder.lexically_normal();
}

// A payload path read in the staging folder, moved along with it.
void rebase(fs::path& file, const fs::path& staging, const fs::path& target) {
    // Purely textual, so it works after the rename, when the staging path is gone. A path outside
    // staging yields an empty result or one starting with "..", and is left as it is.
    const fs::path relative = file.lexically_relative(staging);
    if (!relative.empty() && *relative.begin() != "..") file = target / relative;
}

// Two entries that land on one file (after "./", "a//b" and, where the folder folds case,
// letter case) would install silently with the later one winning; a folder named twice
// is harmless.
bool refuse_duplicate_names(const std::vector<ArchiveEntry>& entries, bool folds_case, std::string* error) {
    struct Seen {
        std::string name;
        bool directory;
    };
    // Keyed by the normalised name, with the spelling first seen kept for the message. The
    // trailing slash is dropped from the key, so a folder "data/" and a file "data" collide and
    // are refused.
    std::map<std::string, Seen> seen;
    for (const ArchiveEntry& entry : entries) {
        const std::string plain = entry.directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        std::string key = fs::path(plain).lexically_normal().generic_string();
        // Folds ASCII letters alone; other letters are compared as they are.
        if (folds_case)
            for (char& c : key)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto [at, fresh] = seen.emplace(key, Seen{entry.name, entry.directory});
        if (!fresh && !(at->second.directory && entry.directory))
            return fail(error, at->second.name == entry.name
                                   ? "ZIP archive has two entries named " + entry.name
                                   : "ZIP archive has two entries for one file: " + at->second.name + " and " +
                                         entry.name);
    }
    return true;
}

} // namespace

bool ModPackageManager::install_archive(const fs::path& archive_path, std::string* package_id, std::string* version,
                                        std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(archive_path, bytes, error)) return false;
    // The end record alone takes 22 bytes, and find_end_record depends on having that many.
    if (bytes.size() <= 21) return fail(error, "not a ZIP archive");
    std::uint64_t end = 0;
    if (!find_end_record(bytes, end)) return fail(error, "ZIP end record is missing");
    // Entry total, directory size and directory offset, from bytes 10, 12 and 16 of the end
    // record. The fields are at most 32 bits wide, so their 64-bit sum below cannot wrap.
    const std::uint64_t count = le16(&bytes[end + 10]);
    const std::uint64_t directory_size = le32(&bytes[end + 12]);
    const std::uint64_t directory_offset = le32(&bytes[end + 16]);
    if (count > kMostEntries)
        return fail(error, "ZIP archive has " + std::to_string(count) + " entries; a package may have at most " +
                               std::to_string(kMostEntries));
    if (directory_offset + directory_size > bytes.size()) return fail(error, "ZIP central directory is invalid");

    const Archive archive = open_archive(bytes);
    // libzip's count must equal the one bounded above, as the loops below index both lists with
    // it.
    if (!archive || zip_get_num_entries(archive.get(), 0) != zip_int64_t(count))
        return fail(error, "ZIP entry record is invalid");
    std::vector<std::uint64_t> local_headers;
    if (!local_header_offsets(bytes, directory_offset, count, local_headers, error)) return false;
    std::vector<ArchiveEntry> entries;
    if (!list_entries(archive.get(), local_headers, entries, error)) return false;
    // Looked for before anything is written to disk. The match is exact, so "pkg/manifest.toml"
    // does not count.
    bool has_manifest = false;
    for (const ArchiveEntry& entry : entries)
        if (!entry.directory && entry.name == "manifest.toml") has_manifest = true;
    if (!has_manifest) return fail(error, "archive root does not contain manifest.toml");

    std::error_code ec;
    const fs::path staging_root = root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec) return fail(error, "cannot create install staging root: " + ec.message());
    // A folder that takes ".STAGING" for ".staging" takes "Data.txt" for "data.txt" too.
    const bool folds_case = exists_at(root / ".STAGING");
    if (!refuse_duplicate_names(entries, folds_case, error)) return false;
    // Named by the CRC of the archive's bytes, so installing the same file again meets the same
    // folder. If a run dies before its cleanup, the leftover blocks that archive until it is
    // removed, as the message says.
    const fs::path staging = staging_root / ("install-" + std::to_string(crc32_compute(bytes.data(), bytes.size())));
    if (exists_at(staging)) return fail(error, "install staging path already exists; remove " + staging.string());
    // create_directory returns false with no error code when the folder already exists, for
    // instance when it appeared after the test above; EEXIST supplies the text for that case.
    if (!fs::create_directory(staging, ec) || ec)
        return fail(error, "cannot create staging directory: " + (ec ? ec.message() : std::strerror(EEXIST)));
    // Created after this call has made the folder itself, so a folder found there beforehand is
    // not deleted. From here to the publish, each early return removes the staging folder.
    StagingFolder cleanup(staging);

    for (const ArchiveEntry& entry : entries)
        if (!extract_entry(archive.get(), bytes, entry, staging, error)) return false;

    ModPackage package;
    if (!read_manifest(staging / "manifest.toml", package, error)) return false;
    if (!strip_developer_features(package))
        return fail(error, "this package contains only developer-channel features, which are not available in this "
                           "build");
    const fs::path id_folder = installed_root() / package.id;
    if (!version_names_one_folder(package.version, id_folder))
        return fail(error, "package version is not a valid folder name");
    const fs::path target = id_folder / package.version;
    // Needed before the rename, since POSIX rename would silently replace an empty folder at the
    // target.
    if (exists_at(target)) return fail(error, "package version is already installed");
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail(error, "cannot create package directory: " + ec.message());
    // Publishes the whole tree in one step, so the target does not show a half-copied package. It
    // works only if staging and target are on the same file system.
    fs::rename(staging, target, ec);
    if (ec) return fail(error, "cannot publish installed package: " + ec.message());
    // Comes after the rename has succeeded; any sooner, a failed rename would leave the folder
    // behind and block the next try with this archive.
    cleanup.published();

    // The manifest was read in staging, so payload paths may still point there and must be moved
    // before the package enters the catalog.
    for (ModOverlay& overlay : package.overlays) rebase(overlay.file, staging, target);
    for (ModDerivedDisc& disc : package.derived_discs) rebase(disc.patch, staging, target);
    package.directory = target;
    package.origin = ModPackageOrigin::installed;
    // The outputs and the catalog are touched on success alone; a failed install leaves them as
    // they were.
    if (package_id) *package_id = package.id;
    if (version) *version = package.version;
    const std::string id = package.id, stored_version = package.version;
    catalog[id][stored_version] = std::move(package);
    return true;
}

} // namespace VAVAdadizV4
