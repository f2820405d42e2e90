// Preparing a resident pack for the title's code: the request checked, a cached pack
// reused when its file and the disc still agree, else every file read through the disc
// layer, told stock or modified by its expected digest, derived from and cached.
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "machine/core/checksums.h"
#include "modrt/hooks/mod_counters.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/plan/mod_runtime.h"
#include "modrt/resident/resident_internal.h"

namespace VAVAdadizV4::resident {

namespace fs = std::filesystem;

namespace {

// Turns a request into a pack, from the disc or from a cached file, and keeps it in a record per
// title and format. psx_resident_prepare checks the request, drops the record's old pack, then
// tries the cache if there is a mod fingerprint; otherwise build reads, hashes and derives file by
// file. Files and derived data both go through add_blob, which shares equal bytes. The derive
// callback reaches it through psx_resident_emit, which works on the sink build holds. Cache
// trouble only costs the saved copy, while a failed read or derive fails the preparation.
constexpr uint32_t kMaxFileBytes = 737280000;

// Records are appended and never erased, so an index stays good for the whole run while a
// reference to an element does not.
std::vector<Record>& records() {
    static std::vector<Record> all;
    return all;
}

bool format_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The title becomes a folder name and the format the start of a file name, hence the limits on
// their characters; without dots a title cannot be "..". 72 is the size of the structure with
// 64-bit pointers.
bool valid(const PSXResidentSpec* spec) {
    if (!spec || spec->struct_size < 72 || !spec->title || !*spec->title || !spec->format || !*spec->format ||
        !spec->files || spec->file_count == 0 || spec->mode > 1)
        return false;
    for (const char* c = spec->format; *c; ++c)
        if (!format_char(*c)) return false;
    for (const char* c = spec->title; *c; ++c)
        if (*c == '.' || *c == '/' || *c == ':' || *c == '\\') return false;
    for (uint32_t i = 0; i < spec->file_count; ++i) {
        const PSXResidentFileSpec& f = spec->files[i];
        if (!f.path || !*f.path) return false;
        if (f.expected_sha256 && std::strlen(f.expected_sha256) != 64) return false;
    }
    return true;
}

// Lowercase, because build compares the text exactly: an expected digest in capitals would never
// match.
std::string hex(const uint8_t digest[32]) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// Every requested file still lies where the pack says.
bool extents_match(const PSXResidentPack& pack, const PSXResidentSpec& spec) {
    // Indexing pack.files by the request is in range because load_pack refuses a pack with another
    // file count.
    for (uint32_t i = 0; i < spec.file_count; ++i) {
        int lba = 0;
        uint32_t size = 0;
        if (psx_mod_disc_file_extent(spec.files[i].path, &lba, &size) != 1) return false;
        if (uint32_t(lba) != pack.files[i].lba || size != pack.files[i].size) return false;
    }
    return true;
}

// The file's buffer held in huge pages where the system offers them: each is a fresh
// allocation that becomes the blob, and its page faults cost more than reading it.
void reserve_file_buffer(const char* path, std::vector<uint8_t>& bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    int lba = 0;
    uint32_t size = 0;
    // Smaller files could not fill a huge page, so they are left to the reader.
    if (psx_mod_disc_file_extent(path, &lba, &size) != 1 || size < kHuge) return;
    bytes.reserve((size_t(size) + 2047) / 2048 * 2048);
    // Only whole 2 MiB pages inside the buffer are advised, so the start is rounded up and the end
    // down. A 6 MiB buffer at address 3 MiB gives the range from 4 to 8 MiB.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) & ~(kHuge - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Its text ends up in a record's error or state, or in the sink's error when add_blob throws
// inside psx_resident_emit.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A derive callback may prepare another pack, which appends to the records: the caller's
// record is written only after this returns, never through a reference held across it.
std::unique_ptr<PSXResidentPack> build(const PSXResidentSpec& spec, std::string& error) {
    auto pack = std::make_unique<PSXResidentPack>();
    PSXResidentSink sink{pack.get(), {}, spec.file_count, {}};
    const uint32_t limit = spec.max_file_bytes ? spec.max_file_bytes : kMaxFileBytes;
    for (uint32_t i = 0; i < spec.file_count; ++i) {
        const PSXResidentFileSpec& want = spec.files[i];
        std::vector<uint8_t> bytes;
        reserve_file_buffer(want.path, bytes);
        uint32_t lba = 0, size = 0;
        if (!mod_runtime_read_disc_file_sectors(want.path, limit, bytes, lba, size, &error)) throw Failure(error);
        Key digest;
        psx_sha256_compute(bytes.data(), bytes.size(), digest.data());
        // Without an expected digest a file is never stock, and strict mode lets it pass, since
        // there is nothing to compare it with.
        const bool stock = want.expected_sha256 && (want.expected_size == 0 || want.expected_size == size) &&
                           hex(digest.data()) == want.expected_sha256;
        if (!stock && spec.mode == 1 && want.expected_sha256)
            throw Failure(std::string(want.path) + ": differs from the original disc");
        // Taken before add_blob, which may move the buffer away and leave bytes empty.
        const uint32_t held = uint32_t(bytes.size());
        const uint32_t blob = add_blob(sink, bytes.data(), held, &digest, &bytes);
        pack->files.push_back({lba, size, held, stock ? 1u : 0u, blob});
        if (spec.derive) {
            const size_t before = pack->derived.size();
            // Asked from the pack because bytes may have been moved, or dropped in favour of an
            // equal blob. The pointer holds while the callback emits more: growing the list of
            // buffers moves the vectors but not their contents.
            const uint8_t* data = pack->blob_bytes(blob);
            if (!spec.derive(&sink, i, data, held, stock ? 1u : 0u, spec.user))
                throw Failure(sink.error.empty() ? std::string(want.path) + ": derive failed" : sink.error);
            // psx_resident_emit accepts any index within the request, even a file not read yet, so
            // entries naming another file are caught here.
            for (size_t d = before; d < pack->derived.size(); ++d)
                if (pack->derived[d].file != i)
                    throw Failure(std::string(want.path) + ": derived blob names another file");
        }
    }
    index_lba(*pack);
    return pack;
}

} // namespace

const std::vector<Record>& status_records() { return records(); }

// Equal content gets one blob, whether it came from a file or a callback, so two entries may carry
// the same index. On a match the given buffer is left with the caller.
uint32_t add_blob(PSXResidentSink& sink, const uint8_t* data, uint32_t size, const Key* digest,
                  std::vector<uint8_t>* buffer) {
    Key sha;
    if (digest)
        sha = *digest;
    else
        psx_sha256_compute(data, size, sha.data());
    if (auto it = sink.digests.find(sha); it != sink.digests.end()) return it->second;
    PSXResidentPack& pack = *sink.pack;
    // Rounds up to the next multiple of 16: after 2049 bytes the next blob starts at 2064.
    // write_pack fills the gap with zeros, so both must agree on these offsets.
    const uint64_t offset = (pack.data_length() + 15) & ~uint64_t(15);
    const uint64_t end = offset + size;
    if (end > kPackLimit) throw Failure("pack size limit");
    if (pack.separate_buffers) {
        if (buffer)
            pack.buffers.push_back(std::move(*buffer));
        else
            pack.buffers.emplace_back(data, data + size);
        pack.total = end;
    } else {
        pack.data.resize(size_t(offset));
        pack.data.insert(pack.data.end(), data, data + size);
    }
    pack.blobs.push_back({offset, size, sha});
    const uint32_t index = uint32_t(pack.blobs.size() - 1);
    sink.digests.emplace(sha, index);
    return index;
}

} // namespace VAVAdadizV4::resident

using namespace VAVAdadizV4;
using namespace VAVAdadizV4::resident;

extern "C" {

const PSXResidentPack* psx_resident_prepare(const PSXResidentSpec* spec) {
    // A refused request leaves no record; only the counter shows it.
    if (!valid(spec)) {
        psx_mod_counter_add("resident.invalid_spec", 1);
        return nullptr;
    }
    ModDiscReadSession session;
    // An index, not a pointer: a nested preparation (from a derive callback) may grow the
    // records and move them.
    std::vector<Record>& all = records();
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].title == spec->title && all[i].format == spec->format) at = i;
    if (at < all.size()) {
        // The old pack is freed before the new one is made, so two do not sit in memory together.
        // Pointers from the earlier preparation end here, even if this one fails.
        all[at].pack.reset();
    } else {
        try {
            all.push_back({spec->title, spec->format, "", "", "", nullptr, 0.0});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    // Looks the record up again at each use, as the vector may have been moved by a nested call
    // since the last one.
    const auto record = [&all, at]() -> Record& { return all[at]; };
    record().error.clear();
    record().path.clear();

    const auto start = std::chrono::steady_clock::now();
    try {
        const std::string& fingerprint = mod_runtime_fingerprint();
        const Key key = cache_key(fingerprint, *spec);
        const uint32_t keep = spec->keep ? spec->keep : 3;
        bool caching = false;
        std::string memory_note;
        fs::path path;
        std::unique_ptr<PSXResidentPack> pack;
        if (!fingerprint.empty()) {
            try {
                std::string why;
                const std::optional<fs::path> folder = cache_folder(spec->title, &why);
                if (!folder) throw Failure(why);
                path = pack_path(*folder, spec->format, key);
                record().path = path.string();
                if (std::optional<PSXResidentPack> loaded = load_pack(path, key, spec->file_count)) {
                    // A pack that loads but whose files now lie elsewhere or have another size is
                    // dropped, and everything is read again.
                    if (extents_match(*loaded, *spec)) pack = std::make_unique<PSXResidentPack>(std::move(*loaded));
                }
                std::error_code ec;
                // Tells a refused cache file from one that was never there. symlink_status does
                // not follow links, so a dangling one counts as present.
                if (!pack && fs::exists(fs::symlink_status(path, ec))) psx_mod_counter_add("resident.cache_rejected", 1);
                caching = true;
            } catch (const std::exception& e) {
                // Without a usable folder the pack is still built; the note goes into the state
                // and nothing is written.
                memory_note = e.what();
                caching = false;
            }
        }
        if (pack) {
            record().state = "verified";
            std::error_code ec;
            // prune ranks by modification time, so touching the file makes that the time of last
            // use, not of creation.
            fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
            prune(path, spec->format, keep);
            psx_mod_counter_add("resident.verified", 1);
        } else {
            std::string build_error;
            pack = build(*spec, build_error);
            if (caching) {
                std::string why;
                if (!write_pack(*pack, path, key, spec->format, keep, why)) memory_note = why;
            }
            if (!memory_note.empty()) {
                record().state = "prepared (memory only: " + memory_note + ")";
                psx_mod_counter_add("resident.cache_write_failed", 1);
            } else {
                record().state = caching ? "prepared" : "prepared (uncached: no mod plan)";
            }
            psx_mod_counter_add("resident.prepared", 1);
        }
        record().pack = std::move(pack);
    } catch (const std::bad_alloc&) {
        record().pack.reset();
        record().state = "failed";
        if (record().error.empty()) record().error = "out of memory";
        psx_mod_counter_add("resident.prepare_failed", 1);
    } catch (const std::exception& e) {
        record().pack.reset();
        record().state = "failed";
        if (record().error.empty()) record().error = e.what();
        psx_mod_counter_add("resident.prepare_failed", 1);
    }
    // Set for failures too, and includes any preparation nested in a derive callback.
    record().ms = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count()) /
                 1000000.0;
    return record().pack.get();
}

int psx_resident_emit(PSXResidentSink* sink, uint32_t file, uint32_t kind, const uint32_t* params,
                      const uint8_t* data, uint32_t size) {
    // A refusal here sets no error text, so build falls back to "derive failed" if the callback
    // then returns zero.
    if (!sink || file >= sink->file_count || (!data && size != 0)) return 0;
    try {
        // Gives empty data a real address, so add_blob never works with a null pointer.
        static const uint8_t empty = 0;
        const uint32_t blob = add_blob(*sink, data ? data : &empty, size, nullptr, nullptr);
        PSXResidentPack::Derived d{file, kind, {0, 0, 0, 0}, blob};
        if (params) std::memcpy(d.params, params, sizeof d.params);
        sink->pack->derived.push_back(d);
        return 1;
    } catch (const std::bad_alloc&) {
        sink->error = "out of memory";
        return 0;
    } catch (const std::exception& e) {
        sink->error = e.what();
        return 0;
    }
}

} // extern "C"
