// Writing a recording: a new file (never one that exists), the entries in a fixed order, the
// records, then a read-back through the reader. A file that fails anywhere is removed, so a
// replay on disk has always proved that it reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "machine/core/checksums.h"
#include "savestate/routes/ram_pages.h"
#include "savestate/replay/replay_file.h"

namespace psx::savestate {

namespace {

// Two MiB of RAM in 4,096-byte pages gives 512 pages. The checkpoint payload is therefore 16 bytes
// of counters, 32 of SHA-256 and 512 x 8 of page hashes: 4,144 bytes.
constexpr uint32_t kRamBytes = 2u * 1024 * 1024;
constexpr uint32_t kPageBytes = 4096;
constexpr uint64_t kMaxExtension = 16u * 1024 * 1024;
constexpr const char* kSeparator = " \xC2\xB7 "; // blank, MIDDLE DOT, blank

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    put_u32(out, uint32_t(v));
    put_u32(out, uint32_t(v >> 32));
}

// Accepts printable ASCII and line feeds, so multi-line texts pass but tabs and carriage returns
// do not. Looping over unsigned char keeps bytes from 0x80 up from comparing as negative.
bool text_ok(const std::string& s) {
    for (unsigned char c : s)
        if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

// Looser than text_ok because the name holds UTF-8: the separator itself contains 0xC2 0xB7, which
// text_ok would refuse. Line feeds are refused here.
bool name_ok(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Size of one entry on disk: 8 bytes of entry header plus the payload rounded up to a multiple of
// 4. A length of 5 gives 8 + 8 = 16, and 36 gives 44. The file header carries the sum before any
// entry is written, so this must agree with what input_route_v3_put_entry puts out.
uint64_t entry_bytes(uint64_t length) { return 8 + ((length + 3) & ~uint64_t(3)); }

// Borrows its data: the buffer behind each pointer must stay alive and unresized until the entry
// is written. The failure text is what write_recording returns if that write fails.
struct Entry {
    uint32_t tag;
    const void* data;
    uint32_t length;
    const char* failure;
};

// Removes the file unless the write got through to the end.
struct CreatedFile {
    const char* path;
    // Null whenever there is no stream for the destructor to close, either before fdopen or once
    // write_recording has taken it back to close it itself.
    FILE* f = nullptr;
    bool keep = false;
    ~CreatedFile() {
        if (f) std::fclose(f);
        if (!keep) ::unlink(path);
    }
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Returns null when the closed file reads back, else the reason. The reader judges the structure;
// the comparison after it covers counts, lengths and flags, not the bytes. The large buffers go on
// the heap without throwing, so a failed allocation comes back as a reason like any other.
const char* verify(const char* path, const ReplayRecording& rec) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "rb"));
    std::unique_ptr<InputRouteMeta> meta(new (std::nothrow) InputRouteMeta);
    std::unique_ptr<ReplayFileInfo> info(new (std::nothrow) ReplayFileInfo);
    std::unique_ptr<InputRouteDualShockStep[]> steps(new (std::nothrow)
                                                         InputRouteDualShockStep[INPUT_ROUTE_STEP_CAPACITY]);
    std::unique_ptr<ReplayMarker[]> markers(new (std::nothrow) ReplayMarker[INPUT_ROUTE_MAX_MARKERS]);
    std::unique_ptr<InputRouteCheckpoint[]> cps(new (std::nothrow) InputRouteCheckpoint[INPUT_ROUTE_MAX_CHECKPOINTS]);
    if (!f || !meta || !info || !steps || !markers || !cps) return "cannot reopen the replay";
    if (const char* reason =
            input_route_v3_read_ex(f.get(), meta.get(), steps.get(), markers.get(), cps.get(), info.get()))
        return reason;
    // Cards are written just for a power-on start, so without one the mask read back has to be 0,
    // whatever the recording's own mask says.
    const bool same = meta->frame_count == rec.frame_count && info->anchor_length == rec.anchor.size() &&
                      info->digest_count == rec.digests.size() && bool(info->power_on) == rec.power_on &&
                      info->card_mask == (rec.power_on ? rec.card_mask : 0u);
    return same ? nullptr : "the replay does not read back identically";
}

} // namespace

// Joins title, length and local start time. Rates other than 50 count as 60, and minutes do not
// roll over into hours: 3,725 frames at 60 are 62 seconds, shown as 1:02.
std::string replay_display_name(const std::string& title, uint32_t frames, int frame_rate, time_t started) {
    const uint32_t rate = frame_rate == 50 ? 50 : 60;
    const uint32_t seconds = frames / rate;
    std::tm local{};
    char date[32] = "";
    // If the local time cannot be worked out, the date stays empty and the name ends in the
    // separator.
    if (localtime_r(&started, &local)) std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, "%s%u:%02u%s%s", kSeparator, seconds / 60, seconds % 60, kSeparator, date);
    std::string head = title.empty() ? "Replay" : title;
    const size_t tail = std::strlen(suffix);
    // The title gives way, never the suffix. head[cut] is the first byte dropped; if it is a UTF-8
    // continuation byte, its character began earlier, so the cut moves back to the lead byte. With
    // C3 A9 and the cut on A9, it steps to C3 and both bytes go.
    if (head.size() + tail > REPLAY_NAME_MAX) {
        size_t cut = tail < REPLAY_NAME_MAX ? REPLAY_NAME_MAX - tail : 0;
        while (cut > 0 && (uint8_t(head[cut]) & 0xC0) == 0x80) --cut; // not inside a character
        head.resize(cut);
    }
    return head + suffix;
}

// Returns null on success or a fixed text naming what failed. Once the file is created, each early
// return leaves through CreatedFile, which removes it; the file stays on disk just when the last
// step sets keep.
const char* write_recording(const ReplayRecording& rec, const char* path) {
    if (!path || !*path) return "the file already exists or cannot be created";
    // The END checkpoint and the digest payload.
    std::vector<uint8_t> checkpoint, digests;
    try {
        checkpoint.reserve(INPUT_ROUTE_CHECKPOINT_BYTES);
        // Four bytes for the count and five 32-bit values per digest, the exact final size: three
        // digests need 64 bytes. The filling below therefore never has to grow the buffer.
        digests.reserve(4 + 20 * rec.digests.size());
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
    put_u32(checkpoint, rec.frame_count);
    put_u32(checkpoint, 0);
    put_u64(checkpoint, rec.end_cycles);
    uint8_t sha[32] = {};
    // Without end RAM the hash and all page hashes are written as zeros, so the payload keeps its
    // length and layout.
    if (rec.end_ram) psx_sha256_compute(rec.end_ram, kRamBytes, sha);
    checkpoint.insert(checkpoint.end(), sha, sha + 32);
    for (uint32_t page = 0; page < kRamBytes / kPageBytes; ++page)
        put_u64(checkpoint, rec.end_ram ? ram_page_fnv1a64(rec.end_ram + page * kPageBytes, kPageBytes) : 0);
    put_u32(digests, uint32_t(rec.digests.size()));
    for (const ReplayDigestEntry& d : rec.digests) {
        put_u32(digests, d.frame);
        put_u32(digests, d.digest.core);
        put_u32(digests, d.digest.av);
        put_u32(digests, d.digest.aux);
        put_u32(digests, d.digest.ext);
    }

    // O_EXCL makes creation and the test for an existing file one step, so an earlier replay or
    // another process's file is never overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return "the file already exists or cannot be created";
    // Set up after open has succeeded. Any earlier, a refusal because the path exists would unlink
    // the file that was already there.
    CreatedFile out{path};
    // fchmod sets the mode regardless of the umask. Until fdopen succeeds the descriptor belongs
    // to no stream, so it has to be closed by hand here; afterwards closing the stream closes it
    // too.
    if (::fchmod(fd, 0644) != 0 || !(out.f = ::fdopen(fd, "wb"))) {
        ::close(fd);
        return "the file already exists or cannot be created";
    }

    const std::string name = replay_display_name(rec.title, rec.frame_count, rec.frame_rate, rec.started);

    if (rec.frame_count < 1 || rec.frame_count > INPUT_ROUTE_MAX_FRAMES) return "frame count";
    if (rec.marker_count > INPUT_ROUTE_MAX_MARKERS || rec.checkpoint_count > INPUT_ROUTE_MAX_CHECKPOINTS)
        return "marker capacity";
    if (!rec.inputs) return "record layout";
    // A recording that starts at power-on carries no anchor state, so having both is refused.
    if (rec.power_on && !rec.anchor.empty()) return "replay anchor and power-on";
    // Bits 0 and 1 stand for the two cards, hence the limit of 3. Images may be null just when no
    // bit is set.
    if (rec.power_on && (rec.card_mask > 3 || (rec.card_mask && !rec.card_images))) return "replay cards";
    if (rec.product.size() > REPLAY_PRODUCT_MAX) return "replay product length";
    if (!text_ok(rec.product)) return "replay product byte";
    if (rec.settings.size() > REPLAY_SETTINGS_MAX) return "replay settings length";
    if (!name_ok(name)) return "replay name";

    const InputRouteMeta& id = rec.identity;
    uint8_t disc[36] = {id.disc_digest_kind};
    // The digest starts at offset 4: the kind takes the first byte and the next three stay zero.
    std::memcpy(disc + 4, id.disc_digest, 32);
    const uint8_t power_on_vblank[4] = {0, 0, 0, 0};
    // The mask comes first, then the images of the cards whose bit is set. The source is indexed
    // by card and the payload is packed: with mask 2, the second image directly follows the mask.
    std::vector<uint8_t> cards;
    if (rec.power_on) {
        put_u32(cards, rec.card_mask);
        for (uint32_t card = 0; card < 2; ++card)
            if (rec.card_mask & (1u << card))
                cards.insert(cards.end(), rec.card_images + card * REPLAY_CARD_BYTES,
                             rec.card_images + (card + 1) * REPLAY_CARD_BYTES);
    }
    std::vector<uint8_t> thumb;
    // A thumbnail of any other size is left out and the recording still goes through. Width and
    // height are 16-bit little-endian with a zero high byte, which works while both stay below
    // 256.
    if (rec.thumbnail.size() == size_t(REPLAY_THUMB_W) * REPLAY_THUMB_H) {
        thumb = {uint8_t(REPLAY_THUMB_W), 0, uint8_t(REPLAY_THUMB_H), 0};
        for (uint32_t px : rec.thumbnail) put_u32(thumb, px);
    }
    const uint8_t end_marker[8] = {uint8_t(rec.frame_count),
                                   uint8_t(rec.frame_count >> 8),
                                   uint8_t(rec.frame_count >> 16),
                                   uint8_t(rec.frame_count >> 24),
                                   3,
                                   0,
                                   0,
                                   0};
    auto text = [](uint32_t tag, const char* s, const char* failure) {
        return Entry{tag, s, uint32_t(std::strlen(s)), failure};
    };
    // The entries point into the local buffers above, so none of those may be changed from here
    // on. Optional entries are left out when empty, and the order of the pushes is the order on
    // disk.
    std::vector<Entry> entries = {
        text(INPUT_ROUTE_TAG_PIN, id.pin, "write identity"),
        text(INPUT_ROUTE_TAG_DISC_SERIAL, id.disc_serial, "write identity"),
        text(INPUT_ROUTE_TAG_BIOS_NAME, id.bios_name, "write identity"),
        text(INPUT_ROUTE_TAG_BOOT_MODE, id.boot_mode, "write identity"),
        {INPUT_ROUTE_TAG_DISC_DIGEST, disc, sizeof disc, "write identity"},
    };
    if (!rec.anchor.empty())
        entries.push_back({REPLAY_TAG_ANCHOR, rec.anchor.data(), uint32_t(rec.anchor.size()), "write replay anchor"});
    if (rec.power_on) {
        entries.push_back({REPLAY_TAG_POWER_ON, power_on_vblank, 4, "write replay power-on"});
        entries.push_back({REPLAY_TAG_CARDS, cards.data(), uint32_t(cards.size()), "write replay cards"});
        if (!rec.product.empty())
            entries.push_back(
                {REPLAY_TAG_PRODUCT, rec.product.data(), uint32_t(rec.product.size()), "write replay product"});
    }
    if (!rec.settings.empty())
        entries.push_back(
            {REPLAY_TAG_SETTINGS, rec.settings.data(), uint32_t(rec.settings.size()), "write replay settings"});
    entries.push_back({REPLAY_TAG_DIGESTS, digests.data(), uint32_t(digests.size()), "write replay digests"});
    if (!thumb.empty())
        entries.push_back({REPLAY_TAG_THUMBNAIL, thumb.data(), uint32_t(thumb.size()), "write replay thumbnail"});
    entries.push_back({REPLAY_TAG_NAME, name.data(), uint32_t(name.size()), "write replay name"});
    entries.push_back({INPUT_ROUTE_TAG_MARKER, end_marker, sizeof end_marker, "write marker"});
    entries.push_back({INPUT_ROUTE_TAG_CHECKPOINT, checkpoint.data(), uint32_t(checkpoint.size()), "write checkpoint"});

    // Summed in 64 bits so that it cannot wrap before the limit is tested. The anchor is tested by
    // itself because Entry holds 32-bit lengths: an anchor of 4 GiB + 8 bytes would count as 8
    // here and slip under the limit.
    uint64_t extension = 0;
    for (const Entry& e : entries) extension += entry_bytes(uint64_t(e.length));
    if (rec.anchor.size() > kMaxExtension || extension > kMaxExtension) return "extension size";

    // Twenty-eight bytes: the 8-byte signature and five little-endian words. The extension size is
    // the length of all entries, so the records begin at 28 + extension.
    std::vector<uint8_t> header = {'P', 'S', 'X', 'R', 'T', 'I', '3', 0};
    put_u32(header, 3);
    put_u32(header, 12);
    put_u32(header, rec.frame_count);
    put_u32(header, 0);
    put_u32(header, uint32_t(extension));
    if (std::fwrite(header.data(), 1, header.size(), out.f) != header.size()) return "write header";
    for (const Entry& e : entries)
        if (!input_route_v3_put_entry(out.f, e.tag, e.data, e.length)) return e.failure;

    // Sequence numbers start at 1, not 0, and are little-endian: n = 255 is stored as 00 01 00 00.
    // The last two bytes of a record are zero.
    for (uint32_t n = 0; n < rec.frame_count; ++n) {
        const ReplayFrameInput& in = rec.inputs[n];
        const uint32_t seq = n + 1;
        const uint8_t record[12] = {uint8_t(seq),
                                    uint8_t(seq >> 8),
                                    uint8_t(seq >> 16),
                                    uint8_t(seq >> 24),
                                    uint8_t(in.buttons),
                                    uint8_t(in.buttons >> 8),
                                    in.sticks[0],
                                    in.sticks[1],
                                    in.sticks[2],
                                    in.sticks[3],
                                    0,
                                    0};
        if (std::fwrite(record, 1, sizeof record, out.f) != sizeof record) return "write record";
    }
    if (std::fflush(out.f) != 0 || std::ferror(out.f)) return "write error";
    FILE* f = out.f;
    // Taken from the guard before closing, since fclose ends the stream even when it reports an
    // error and the destructor would otherwise close it twice.
    out.f = nullptr;
    if (std::fclose(f) != 0) return "close error";

    if (const char* reason = verify(path, rec)) return reason;
    // Reached after the read-back has passed; from here the destructor leaves the file in place.
    out.keep = true;
    return nullptr;
}

} // namespace psx::savestate
