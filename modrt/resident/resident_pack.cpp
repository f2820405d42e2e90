// The PSXRES01 cache file of a resident pack: its key and name, the write through a
// temporary name, the checks a cached file passes before it is used, and pruning.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

#include "machine/core/checksums.h"
#include "modrt/plan/modrt_switches.h"
#include "modrt/resident/resident_pack.h"

namespace VAVAdadizV4::resident {

namespace fs = std::filesystem;

namespace {

// Stores a finished pack as one file and takes it back only when its key, sizes and digests all
// agree. The file is a 64-byte header, the three tables, a SHA-256 over both, then the blob bytes.
// Preparation names the file through cache_key, cache_folder and pack_path, tries load_pack, and
// after a rebuild calls write_pack, which also prunes. The writer and the reader each spell out
// the offsets by hand, so a layout change has to be made in both. Nothing is remembered here
// between calls.
constexpr char kMagic[8] = {'P', 'S', 'X', 'R', 'E', 'S', '0', '1'};
// Header offsets: magic at 0, the value 1 at 8, the file, derived and blob counts at 12, 16 and
// 20, the key at 24 and the data length at 56, which ends at 64.
constexpr uint64_t kHeader = 64;
// A file entry is five 32-bit words and a derived entry seven; a blob entry is an 8-byte offset,
// the size, four zero bytes and a 32-byte digest. With 2 files, 1 derived entry and 3 blobs the
// tables take 40 + 28 + 144 = 212 bytes, so the data starts at 64 + 212 + 32 = 308.
constexpr uint64_t kFileEntry = 20, kDerivedEntry = 28, kBlobEntry = 48;

// Little-endian whatever the host: 78 56 34 12 reads as 0x12345678. The top byte is widened before
// its shift, because as an int it could run into the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

uint64_t table_bytes(uint64_t files, uint64_t derived, uint64_t blobs) {
    return kFileEntry * files + kDerivedEntry * derived + kBlobEntry * blobs;
}

// The terminating zero is hashed too, so neighbouring fields cannot run together: "ab" then "c"
// gives another key than "a" then "bc".
void add_text(PsxSha256Ctx& ctx, const std::string& text) { psx_sha256_update(&ctx, text.c_str(), text.size() + 1); }

} // namespace

// Both branches return memory that free() accepts, which RegionAllocator::deallocate relies on.
void* allocate_region(size_t bytes) {
    constexpr size_t kHuge = size_t(2) << 20;
    void* p = nullptr;
    if (bytes >= kHuge) {
        // aligned_alloc wants a size that is a multiple of the alignment, so 3 MiB becomes 4 MiB.
        // The madvise result is ignored because huge pages are only a hint.
        const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        p = std::aligned_alloc(kHuge, rounded);
        if (p) madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        // malloc(0) may return null, which would be mistaken for running out of memory below.
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    return p;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Everything hashed here decides whether an older pack can be found again. The derive callback is
// not part of it: code that starts to emit different blobs needs a changed hashed field, such as
// the format, or the earlier pack keeps loading.
Key cache_key(const std::string& fingerprint, const PSXResidentSpec& spec) {
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    add_text(ctx, "PSXRES01");
    add_text(ctx, fingerprint);
    add_text(ctx, spec.title);
    add_text(ctx, spec.format);
    add_text(ctx, std::to_string(spec.mode) + "/" + std::to_string(spec.max_file_bytes));
    for (uint32_t i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& f = spec.files[i];
        add_text(ctx, f.path);
        add_text(ctx, std::to_string(f.expected_size));
        add_text(ctx, f.expected_sha256 ? f.expected_sha256 : "");
    }
    Key key;
    psx_sha256_final(&ctx, key.data());
    return key;
}

std::optional<fs::path> cache_folder(const std::string& title, std::string* error) {
    const std::optional<std::string> own = psx::switches::kResidentCache.get();
    if (own && !own->empty()) return fs::path(*own) / title;
    fs::path base;
    if (const std::optional<std::string> xdg = psx::switches::kXdgCacheHome.get())
        base = *xdg;
    else if (const std::optional<std::string> home = psx::switches::kModHome.get())
        base = fs::path(*home) / ".cache";
    if (base.empty()) {
        if (error) *error = "no cache directory";
        return std::nullopt;
    }
    return base / title / "seamless";
}

// Only the first 16 key bytes go into the name, as 32 hex digits; load_pack compares all 32 with
// the copy in the header.
fs::path pack_path(const fs::path& folder, const std::string& format, const Key& key) {
    static const char* hex = "0123456789abcdef";
    std::string name = format + "-";
    for (int i = 0; i < 16; ++i) {
        name += hex[key[i] >> 4];
        name += hex[key[i] & 15];
    }
    return folder / (name + ".pack");
}

// Sorts positions instead of the files, since a file's index is its place in the request and
// callers and derived entries use it. Files at sectors 300, 100 and 200 give the index 1, 2, 0. A
// file without an expected digest has stock 0 and so counts as modified.
void index_lba(PSXResidentPack& pack) {
    pack.lba_index.resize(pack.files.size());
    for (uint32_t i = 0; i < pack.lba_index.size(); ++i) pack.lba_index[i] = i;
    std::sort(pack.lba_index.begin(), pack.lba_index.end(),
              [&](uint32_t a, uint32_t b) { return pack.files[a].lba < pack.files[b].lba; });
    pack.modified = uint32_t(std::count_if(pack.files.begin(), pack.files.end(),
                                           [](const PSXResidentPack::File& f) { return f.stock == 0; }));
}

// The pack at path is skipped before counting, so keep applies to the others alone: with keep 3
// and five others, the two oldest go. Errors are ignored, as a leftover file does not affect the
// pack in use.
void prune(const fs::path& path, const std::string& format, uint32_t keep) {
    const std::string prefix = format + "-";
    struct Candidate {
        fs::path path;
        fs::file_time_type written;
    };
    std::vector<Candidate> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p == path || p.extension() != ".pack" || p.filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code time_ec;
        const fs::file_time_type written = fs::last_write_time(p, time_ec);
        // A file whose time cannot be read gets the earliest time and is therefore among the first
        // removed.
        candidates.push_back({p, time_ec ? fs::file_time_type::min() : written});
    }
    if (candidates.size() <= keep) return;
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.written > b.written; });
    for (size_t i = keep; i < candidates.size(); ++i) fs::remove(candidates[i].path, ec);
}

bool write_pack(const PSXResidentPack& pack, const fs::path& path, const Key& key, const std::string& format,
                uint32_t keep, std::string& error) {
    const uint64_t length = pack.data_length();
    const uint64_t head_size =
        kHeader + table_bytes(pack.files.size(), pack.derived.size(), pack.blobs.size()) + 32;
    // A longer file fails every later load's size check and would be rebuilt each run.
    if (head_size + length > kPackLimit) {
        error = "pack size limit";
        return false;
    }
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    std::vector<uint8_t> head;
    head.reserve(size_t(head_size));
    head.insert(head.end(), kMagic, kMagic + 8);
    put32(head, 1);
    put32(head, uint32_t(pack.files.size()));
    put32(head, uint32_t(pack.derived.size()));
    put32(head, uint32_t(pack.blobs.size()));
    head.insert(head.end(), key.begin(), key.end());
    put64(head, length);
    for (const PSXResidentPack::File& f : pack.files)
        for (uint32_t v : {f.lba, f.size, f.data_size, f.stock, f.blob}) put32(head, v);
    for (const PSXResidentPack::Derived& d : pack.derived)
        for (uint32_t v : {d.file, d.kind, d.params[0], d.params[1], d.params[2], d.params[3], d.blob}) put32(head, v);
    for (const PSXResidentPack::Blob& b : pack.blobs) {
        put64(head, b.offset);
        put32(head, b.size);
        put32(head, 0);
        head.insert(head.end(), b.sha256.begin(), b.sha256.end());
    }
    uint8_t digest[32];
    psx_sha256_compute(head.data(), head.size(), digest);
    head.insert(head.end(), digest, digest + 32);

    // Written beside the target so that the rename stays within one file system and replaces the
    // old pack in one step; a reader never meets a half-written file under the final name. The
    // process id keeps two processes from sharing a temporary file.
    const fs::path temp = path.string() + "." + std::to_string(getpid()) + ".tmp";
    bool ok;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        if (pack.separate_buffers) {
            static const char zeros[16] = {};
            uint64_t at = 0;
            for (size_t i = 0; i < pack.blobs.size() && out; ++i) {
                const PSXResidentPack::Blob& b = pack.blobs[i];
                // add_blob starts blobs at multiples of 16, so a gap is at most 15 bytes. A
                // 20-byte blob at 0 is followed by 12 zeros before the next one at 32.
                out.write(zeros, std::streamsize(b.offset - at));
                out.write(reinterpret_cast<const char*>(pack.buffers[i].data()), std::streamsize(b.size));
                at = b.offset + b.size;
            }
        } else {
            out.write(reinterpret_cast<const char*>(pack.data.data()), std::streamsize(pack.data.size()));
        }
        out.flush();
        ok = bool(out);
        out.close();
        // Closing can still report a write error after a good flush, so both results count.
        ok = ok && !out.fail();
    }
    if (!ok) {
        fs::remove(temp, ec);
        error = "cannot write " + temp.string();
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    prune(path, format, keep == 0 ? 3 : keep);
    return true;
}

std::optional<PSXResidentPack> load_pack(const fs::path& path, const Key& key, uint32_t file_count) {
    try {
        std::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size < kHeader || size > kPackLimit) return std::nullopt;
        std::ifstream in(path, std::ios::binary);
        uint8_t header[kHeader];
        if (!in.read(reinterpret_cast<char*>(header), kHeader)) return std::nullopt;
        const uint32_t files = get32(header + 12), derived = get32(header + 16), blobs = get32(header + 20);
        if (std::memcmp(header, kMagic, 8) != 0 || get32(header + 8) != 1 || files != file_count ||
            std::memcmp(header + 24, key.data(), 32) != 0)
            return std::nullopt;
        const uint64_t table = table_bytes(files, derived, blobs);
        const uint64_t length = get64(header + 56);
        // Ties the counts to the real file size before they size an allocation. The first test
        // keeps the subtraction from wrapping.
        if (size < 96 + table || size - (96 + table) != length) return std::nullopt;

        std::vector<uint8_t> head(header, header + kHeader);
        head.resize(size_t(kHeader + table + 32));
        if (!in.read(reinterpret_cast<char*>(head.data() + kHeader), std::streamsize(table + 32)))
            return std::nullopt;
        uint8_t digest[32];
        // The tables are checked against their digest before any entry is parsed.
        psx_sha256_compute(head.data(), size_t(kHeader + table), digest);
        if (std::memcmp(digest, head.data() + kHeader + table, 32) != 0) return std::nullopt;

        PSXResidentPack pack;
        pack.separate_buffers = false;
        const uint8_t* p = head.data() + kHeader;
        for (uint32_t i = 0; i < files; ++i, p += kFileEntry)
            pack.files.push_back({get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16)});
        for (uint32_t i = 0; i < derived; ++i, p += kDerivedEntry)
            pack.derived.push_back(
                {get32(p), get32(p + 4), {get32(p + 8), get32(p + 12), get32(p + 16), get32(p + 20)}, get32(p + 24)});
        for (uint32_t i = 0; i < blobs; ++i, p += kBlobEntry) {
            PSXResidentPack::Blob b{get64(p), get32(p + 8), {}};
            std::memcpy(b.sha256.data(), p + 16, 32);
            // The offset is tested first so that length - offset cannot wrap.
            if (b.offset > length || length - b.offset < b.size) return std::nullopt;
            pack.blobs.push_back(b);
        }
        // blob_bytes and the queries use these indices without checking them again, so they are
        // settled here. A file's data is whole sectors with less than one sector of padding: size
        // 5000 goes with data_size 6144.
        for (const PSXResidentPack::File& f : pack.files)
            if (f.blob >= blobs || pack.blobs[f.blob].size != f.data_size || f.data_size % 2048 != 0 ||
                f.size > f.data_size || f.data_size - f.size >= 2048)
                return std::nullopt;
        for (const PSXResidentPack::Derived& d : pack.derived)
            if (d.blob >= blobs || d.file >= files) return std::nullopt;

        // Up to 2 GiB in one piece: a refused allocation is a cache not usable here.
        pack.data.resize(size_t(length));
        if (!in.read(reinterpret_cast<char*>(pack.data.data()), std::streamsize(length))) return std::nullopt;
        for (const PSXResidentPack::Blob& b : pack.blobs) {
            psx_sha256_compute(pack.data.data() + b.offset, b.size, digest);
            if (std::memcmp(digest, b.sha256.data(), 32) != 0) return std::nullopt;
        }
        // The sector index and the modified count are not stored in the file, so they are rebuilt
        // here.
        index_lba(pack);
        return pack;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace VAVAdadizV4::resident
