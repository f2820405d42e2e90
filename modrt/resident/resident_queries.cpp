// Reading a prepared resident pack in place, checking guest memory against a digest, the
// status and event texts the debug server lists, and resident bytes handed to the CD-ROM
// drive.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/seams/mods.h"
#include "devices/cdrom/cdrom.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/checksums.h"
#include "machine/dma/dma.h"
#include "machine/seams/frontend.h"
#include "machine/seams/mods.h"
#include "modrt/hooks/mod_guest_memory.h"
#include "modrt/resident/resident_internal.h"

namespace {

using namespace VAVAdadizV4::resident;

// Serves a prepared pack to the title's code and reports on it. The queries return pointers
// straight into the pack's blobs and trust the indices that preparation or loading has settled.
// psx_resident_record writes into a fixed ring of events, which psx_resident_events_json reads
// back, while the status text walks the records preparation keeps. Both texts are built whole and
// copied out only if they fit. The two drive functions pass pack bytes on to the CD-ROM and DMA
// code and refuse while the host output scope is set.
constexpr uint32_t kRing = 8192;

struct Event {
    uint64_t seq, frame, cycle;
    // Only the pointer is kept, and it is read again whenever the events are listed.
    const char* op;
    int32_t file;
    uint32_t lba, bytes, served;
};

Event g_events[kRing];
// Counts every event ever recorded; the slot is this number modulo the ring size, so event 8192
// overwrites event 0.
uint64_t g_event_total = 0;

const PSXResidentPack::File* file_at(const PSXResidentPack* pack, uint32_t index) {
    return pack && index < pack->files.size() ? &pack->files[index] : nullptr;
}

// Quotes, backslashes and control characters are escaped; bytes from 128 up pass unchanged, so
// UTF-8 text stays as it is.
void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Output past 255 characters is cut. snprintf returns the length it wanted, hence the min. Text of
// unknown length goes through append_json_string instead.
template <typename... Args> void append_fmt(std::string& out, const char* fmt, Args... args) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0) out.append(buf, size_t(std::min(n, int(sizeof buf) - 1)));
}

int copy_out(const std::string& text, char* buffer, size_t capacity) {
    // A size equal to the capacity is refused as well, because the terminating zero needs a place.
    if (!buffer || text.size() >= capacity) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// Lives on the stack of psx_mod_resident_cd_read, so it is valid only until that call returns.
struct CopyContext {
    uint32_t address, bytes, lba;
    const uint8_t* source;
};

int resident_cd_copy(void* arg) {
    if (psx_mod_host_output_scope()) return 0;
    const CopyContext& c = *static_cast<const CopyContext*>(arg);
    return dma_host_cdrom_write(c.address, c.source, c.bytes, int32_t(c.lba));
}

} // namespace

extern "C" {

uint32_t psx_resident_file_count(const PSXResidentPack* pack) { return pack ? uint32_t(pack->files.size()) : 0; }

const uint8_t* psx_resident_file(const PSXResidentPack* pack, uint32_t index, uint32_t* size, uint32_t* data_size) {
    const PSXResidentPack::File* f = file_at(pack, index);
    if (!f) return nullptr;
    if (size) *size = f->size;
    if (data_size) *data_size = f->data_size;
    return pack->blob_bytes(f->blob);
}

uint32_t psx_resident_file_lba(const PSXResidentPack* pack, uint32_t index) {
    const PSXResidentPack::File* f = file_at(pack, index);
    return f ? f->lba : 0;
}

uint32_t psx_resident_file_stock(const PSXResidentPack* pack, uint32_t index) {
    const PSXResidentPack::File* f = file_at(pack, index);
    return f ? f->stock : 0;
}

uint32_t psx_resident_modified_files(const PSXResidentPack* pack) { return pack ? pack->modified : 0; }

const uint8_t* psx_resident_find_lba(const PSXResidentPack* pack, uint32_t lba, uint32_t length, uint32_t* file) {
    if (!pack || pack->files.empty()) return nullptr;
    const std::vector<uint32_t>& ix = pack->lba_index;
    // Finds the first file starting beyond lba; the one before it is the only candidate. With
    // files at 100, 200 and 300, sector 250 stops at 300 and picks 200, whose data must then reach
    // 50 sectors in.
    const auto above = std::upper_bound(ix.begin(), ix.end(), lba,
                                        [&](uint32_t want, uint32_t i) { return want < pack->files[i].lba; });
    if (above == ix.begin()) return nullptr;
    const uint32_t index = *(above - 1);
    const PSXResidentPack::File& f = pack->files[index];
    // Widened first, since a distance of 0x200000 sectors or more would overflow 32 bits in bytes.
    const uint64_t offset = uint64_t(lba - f.lba) * 2048;
    // Measured against data_size, so a read may cover the padding of the last sector. The first
    // test keeps the subtraction from wrapping. A range that runs on into the next file is
    // refused.
    if (offset > f.data_size || f.data_size - offset < length) return nullptr;
    if (file) *file = index;
    return pack->blob_bytes(f.blob) + offset;
}

uint32_t psx_resident_derived_count(const PSXResidentPack* pack) { return pack ? uint32_t(pack->derived.size()) : 0; }

const uint8_t* psx_resident_derived(const PSXResidentPack* pack, uint32_t index, uint32_t* file, uint32_t* kind,
                                    uint32_t params[4], uint32_t* size) {
    if (!pack || index >= pack->derived.size()) return nullptr;
    const PSXResidentPack::Derived& d = pack->derived[index];
    if (file) *file = d.file;
    if (kind) *kind = d.kind;
    if (params) std::memcpy(params, d.params, sizeof d.params);
    if (size) *size = pack->blobs[d.blob].size;
    return pack->blob_bytes(d.blob);
}

// All ranges feed one digest in the order given, so 0-16 followed by 16-32 matches the same digest
// as 0-32. An empty range adds nothing and a reversed one fails the whole check.
int psx_resident_guest_ranges_match(const uint32_t* ranges, uint32_t count, const char* expected) {
    if (!ranges || count == 0 || !expected) return 0;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    uint8_t buf[256];
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t start = ranges[2 * r], end = ranges[2 * r + 1];
        if (end < start) return 0;
        uint32_t n = 0;
        for (uint32_t a = start; a != end; ++a) {
            buf[n++] = uint8_t(psx_mod_read_byte(a));
            if (n == sizeof buf) {
                psx_sha256_update(&ctx, buf, n);
                n = 0;
            }
        }
        // Hashes what is left of this range, since n starts again at zero for the next.
        if (n) psx_sha256_update(&ctx, buf, n);
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    return psx::sha256_hex(digest) == expected ? 1 : 0;
}

int psx_resident_status_json(char* buffer, size_t capacity) {
    std::string text = "[";
    bool first = true;
    for (const Record& r : status_records()) {
        if (!first) text += ',';
        first = false;
        text += "{\"title\":";
        append_json_string(text, r.title);
        text += ",\"format\":";
        append_json_string(text, r.format);
        text += ",\"state\":";
        append_json_string(text, r.state);
        text += ",\"error\":";
        append_json_string(text, r.error);
        text += ",\"path\":";
        append_json_string(text, r.path);
        // A failed preparation has no pack, so its counts are listed as zero beside the error.
        const PSXResidentPack* p = r.pack.get();
        append_fmt(text, ",\"files\":%u,\"modified\":%u,\"derived\":%u,\"blobs\":%u,\"bytes\":%llu,\"ms\":%.1f}",
                   p ? unsigned(p->files.size()) : 0u, p ? p->modified : 0u, p ? unsigned(p->derived.size()) : 0u,
                   p ? unsigned(p->blobs.size()) : 0u, (unsigned long long)(p ? p->data_length() : 0), r.ms);
    }
    text += "]";
    return copy_out(text, buffer, capacity);
}

void psx_resident_record(const char* op, int32_t file, uint32_t lba, uint32_t bytes, int served) {
    const uint64_t n = g_event_total++;
    g_events[n % kRing] = {n,    s_frame_count, psx_get_cycle_count(), op && *op ? op : "?", file, lba, bytes,
                           served ? 1u : 0u};
}

// The frame bounds arrive signed from the debug server; -1 as the highest means no bound.
int psx_resident_events_json(char* buffer, size_t capacity, int64_t lowest, int64_t highest, int most) {
    // As unsigned, -1 becomes the largest value, which no frame exceeds.
    const uint64_t lo = uint64_t(lowest), hi = uint64_t(highest);
    const uint32_t limit = uint32_t(most);
    const uint64_t held = std::min<uint64_t>(g_event_total, kRing);
    std::vector<const Event*> picked;
    // Walks back from the newest event, so the limit keeps the latest matches. After 8200 events
    // the newest is in slot 7 and the oldest still held has seq 8.
    for (uint64_t k = 0; k < held && picked.size() < limit; ++k) {
        const Event& e = g_events[(g_event_total - 1 - k) % kRing];
        if (lo <= e.frame && e.frame <= hi) picked.push_back(&e);
    }
    std::string text;
    append_fmt(text, "{\"total\":%llu,\"capacity\":%u,\"entries\":[", (unsigned long long)g_event_total, kRing);
    // Picked newest first, so going backwards lists the oldest first; the entry at index 0 comes
    // last and takes no comma.
    for (size_t i = picked.size(); i-- > 0;) {
        const Event& e = *picked[i];
        append_fmt(text, "{\"seq\":%llu,\"frame\":%llu,\"cycle\":%llu,\"op\":", (unsigned long long)e.seq,
                   (unsigned long long)e.frame, (unsigned long long)e.cycle);
        append_json_string(text, e.op);
        append_fmt(text, ",\"file\":%d,\"lba\":%u,\"bytes\":%u,\"served\":%u}%s", e.file, e.lba, e.bytes, e.served,
                   i ? "," : "");
    }
    text += "]}";
    return copy_out(text, buffer, capacity);
}

int psx_mod_resident_cd_read(uint32_t address, const uint8_t* bytes, uint32_t lba, uint32_t count) {
    // The upper bound keeps count * 2048 within 32 bits: 0x1FFFFF sectors make 0xFFFFF800 bytes,
    // while one more would wrap to 0.
    if (address % 4 != 0 || count == 0 || count > 0x1FFFFF || !bytes || psx_mod_host_output_scope()) return 0;
    CopyContext context{address, count * 2048, lba, bytes};
    // The third argument points at the last sector of the read: with a count of 3 that is 4096
    // bytes in.
    return cdrom_resident_complete_read(lba, count, bytes + size_t(count - 1) * 2048, resident_cd_copy, &context);
}

int psx_mod_resident_cd_sector(uint32_t lba, const uint8_t* bytes) {
    if (psx_mod_host_output_scope()) return 0;
    return cdrom_resident_feed_sector(lba, bytes);
}

} // extern "C"
