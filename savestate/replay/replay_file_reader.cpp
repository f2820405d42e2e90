// The replay reader: the PSXRTI3 read with the replay's own entries. Large payloads (the
// anchor, the digests, the card images, the thumbnail's pixels) are only noted and skipped,
// so nothing is allocated from a length the file gives.
#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "savestate/routes/input_route_v3_reader.h"
#include "savestate/replay/replay_file.h"

namespace {

// Reads a replay in three stages and writes single container entries. input_route_v3_read_ex first
// peeks at the header for the frame count, then runs the container reader with a ReplayEntries
// hook that takes the replay's own tags, and last has replay_checks test how the entries fit
// together. The hook checks each payload's length, copies short texts into ReplayFileInfo and
// records just the offset and size of large payloads. Each stage reports a refusal as a reason
// text, and the first one ends the read.
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool read_exact(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }
bool skip(FILE* f, uint64_t n) { return fseeko(f, off_t(n), SEEK_CUR) == 0; }

// A line feed or printable ASCII: settings and product texts.
bool text_byte(uint8_t c) { return c == '\n' || (c >= 0x20 && c <= 0x7E); }
// No control byte; UTF-8 above 0x7F passes.
bool name_byte(uint8_t c) { return c >= 0x20 && c != 0x7F; }

// Counts the low two bits only, one for each memory card; read_cards refuses a mask above 3 before
// calling it.
unsigned bit_count(uint32_t mask) { return (mask & 1u) + ((mask >> 1) & 1u); }

// Holds the state of one read, so each read needs a fresh object. The flags record which tags were
// met: they refuse a second entry of the same kind, and replay_checks later uses some of them to
// see what is absent. info is borrowed and must outlive the hook.
struct ReplayEntries final : psx::savestate::V3EntryHook {
    ReplayFileInfo& info;
    // Must be set before the container is read, since read_digests takes its limit from it; left
    // at 0 it admits one digest at most.
    uint32_t frame_count = 0;
    bool anchor = false, settings = false, digests = false, power_on = false, cards = false;
    bool thumbnail = false, name = false, product = false;

    explicit ReplayEntries(ReplayFileInfo& i) : info(i) {}

    // Measured from start rather than from the file's beginning, so the offsets also hold for a
    // replay that lies inside a larger file.
    uint64_t here(FILE* f) const { return uint64_t(ftello(f) - start); }

    const char* entry(FILE* f, uint32_t tag, uint32_t len, bool& handled) override {
        handled = true;
        switch (tag) {
            case REPLAY_TAG_ANCHOR: return read_anchor(f, len);
            case REPLAY_TAG_SETTINGS:
                return read_text(f, len, settings, REPLAY_SETTINGS_MAX, info.settings, text_byte,
                                 "duplicate replay settings", "replay settings length", "short replay settings",
                                 "replay settings byte");
            case REPLAY_TAG_DIGESTS: return read_digests(f, len);
            case REPLAY_TAG_POWER_ON: return read_power_on(f, len);
            case REPLAY_TAG_CARDS: return read_cards(f, len);
            case REPLAY_TAG_THUMBNAIL: return read_thumbnail(f, len);
            case REPLAY_TAG_NAME:
                return read_text(f, len, name, REPLAY_NAME_MAX, info.name, name_byte, "duplicate replay name",
                                 "replay name length", "replay name length", "replay name byte");
            case REPLAY_TAG_PRODUCT:
                return read_text(f, len, product, REPLAY_PRODUCT_MAX, info.product, text_byte,
                                 "duplicate replay product", "replay product length", "replay product length",
                                 "replay product byte");
            // Clearing handled hands the tag back to the caller; the null beside it is then no
            // sign that the payload was read.
            default: handled = false; return nullptr;
        }
    }

    const char* read_anchor(FILE* f, uint32_t len) {
        if (anchor) return "duplicate replay anchor";
        anchor = true;
        if (len == 0) return "replay anchor length";
        info.anchor_present = 1;
        // The offset must be taken before the skip, which moves the position past the payload.
        info.anchor_offset = here(f);
        info.anchor_length = len;
        return skip(f, len) ? nullptr : "short replay anchor";
    }

    // out needs max + 1 bytes for the terminator: settings of 4096 bytes fill a buffer of 4097.
    // Both allowed tests refuse a zero byte, so an accepted text is as long as its entry says. On
    // a short read or a refused byte the text is emptied.
    const char* read_text(FILE* f, uint32_t len, bool& seen, uint32_t max, char* out, bool (*allowed)(uint8_t),
                          const char* duplicate, const char* bad_length, const char* short_read, const char* bad_byte) {
        if (seen) return duplicate;
        seen = true;
        if (len < 1 || len > max) return bad_length;
        if (!read_exact(f, out, len)) {
            out[0] = '\0';
            return short_read;
        }
        out[len] = '\0';
        for (uint32_t i = 0; i < len; ++i) {
            if (!allowed(uint8_t(out[i]))) {
                out[0] = '\0';
                return bad_byte;
            }
        }
        // Settings are the only text whose length is also recorded, and the buffer's address tells
        // which text this is.
        if (out == info.settings) info.settings_length = len;
        return nullptr;
    }

    const char* read_digests(FILE* f, uint32_t len) {
        if (digests) return "duplicate replay digests";
        digests = true;
        uint8_t head[4];
        if (len < 4 || !read_exact(f, head, 4)) return "replay digests length";
        const uint32_t count = u32_at(head);
        // Each digest takes 20 bytes, a frame number and four parts, and there may be one more
        // digest than frames. With 600 frames the count may reach 601, giving a length of 4 + 20 x
        // 601 = 12,024. The sums are done in 64 bits so that a huge count cannot wrap to a
        // matching length.
        if (uint64_t(count) > uint64_t(frame_count) + 1 || uint64_t(len) != 4 + 20 * uint64_t(count))
            return "replay digests length";
        info.digest_count = count;
        info.digest_length = len;
        // The count word has already been read, so the position is moved back by its 4 bytes.
        info.digest_offset = here(f) - 4;
        return skip(f, len - 4) ? nullptr : "short replay digests";
    }

    const char* read_power_on(FILE* f, uint32_t len) {
        if (power_on) return "duplicate replay power-on";
        power_on = true;
        uint8_t v[4];
        if (len != 4 || !read_exact(f, v, 4)) return "replay power-on length";
        // The word must be zero; another value refuses the replay.
        if (u32_at(v) != 0) return "replay power-on vblank";
        info.power_on = 1;
        return nullptr;
    }

    const char* read_cards(FILE* f, uint32_t len) {
        if (cards) return "duplicate replay cards";
        cards = true;
        uint8_t v[4];
        if (len < 4 || !read_exact(f, v, 4)) return "replay cards length";
        const uint32_t mask = u32_at(v);
        // The length must fit the mask exactly: 4 bytes for mask 0, 131,076 for mask 1 or 2, and
        // 262,148 for mask 3. A power-on start without cards therefore still carries an entry,
        // with mask 0.
        if (mask > 3 || uint64_t(len) != 4 + uint64_t(REPLAY_CARD_BYTES) * bit_count(mask))
            return "replay cards length";
        info.cards_present = 1;
        info.card_mask = mask;
        info.cards_offset = here(f);
        return skip(f, len - 4) ? nullptr : "short replay cards";
    }

    const char* read_thumbnail(FILE* f, uint32_t len) {
        if (thumbnail) return "duplicate replay thumbnail";
        thumbnail = true;
        uint8_t v[4];
        if (len < 4 || len > REPLAY_THUMBNAIL_MAX || !read_exact(f, v, 4)) return "replay thumbnail length";
        const uint32_t w = uint32_t(v[0] | v[1] << 8), h = uint32_t(v[2] | v[3] << 8);
        // Width and height are 16-bit values and need not be 128 x 96, but they must account for
        // the whole length: 128 x 96 gives 4 + 4 x 12,288 = 49,156. The 64-bit product cannot
        // wrap.
        if (w == 0 || h == 0 || uint64_t(len) != 4 + 4 * uint64_t(w) * h) return "replay thumbnail length";
        info.thumb_width = w;
        info.thumb_height = h;
        info.thumb_offset = here(f);
        return skip(f, len - 4) ? nullptr : "short replay thumbnail";
    }
};

// After the whole container has read: what makes it a replay.
const char* replay_checks(const ReplayEntries& e, const InputRouteMeta& meta, const InputRouteCheckpoint* cps) {
    // Together these two tests demand exactly one kind of start.
    if (e.anchor && e.power_on) return "replay has an anchor and a power-on start";
    if (!e.anchor && !e.power_on) return "replay anchor missing";
    if (e.power_on && !e.cards) return "replay cards missing";
    if (!meta.identity_present) return "replay identity missing";
    if (meta.marker_count == 0) return "replay END marker missing";
    // A count of zero was refused just above, so the index cannot wrap below the table.
    const InputRouteMarker& end = meta.markers[meta.marker_count - 1];
    if (end.kind != 3 || end.frame != meta.frame_count) return "replay END marker missing";
    // The last checkpoint must lie on the END marker's frame, which is also the frame count.
    if (meta.checkpoint_count == 0 || cps[meta.checkpoint_count - 1].frame != end.frame)
        return "replay END checkpoint missing";
    return nullptr;
}

} // namespace

extern "C" {

// Shifts fix the byte order whatever the host's own. The length written excludes the padding: a
// 5-byte payload says 5 and is followed by 3 zeros, an 8-byte one by none. A null payload is
// accepted only with length 0, and a failed write may leave part of an entry behind.
int input_route_v3_put_entry(FILE* file, uint32_t tag, const void* payload, uint32_t length) {
    if (!file || (length && !payload)) return 0;
    const uint8_t head[8] = {uint8_t(tag),    uint8_t(tag >> 8),    uint8_t(tag >> 16),    uint8_t(tag >> 24),
                             uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    static const uint8_t zeros[3] = {0, 0, 0};
    const size_t pad = (0u - length) & 3u;
    return std::fwrite(head, 1, 8, file) == 8 && (!length || std::fwrite(payload, 1, length, file) == length) &&
           (!pad || std::fwrite(zeros, 1, pad, file) == pad);
}

const char* input_route_v3_read_ex(FILE* file, InputRouteMeta* meta, InputRouteDualShockStep* steps,
                                   ReplayMarker* markers, InputRouteCheckpoint* checkpoints, ReplayFileInfo* info) {
    // Cleared before the null checks, so a call refused for a missing table still zeroes the
    // records it was given.
    if (meta) std::memset(meta, 0, sizeof *meta);
    if (info) std::memset(info, 0, sizeof *info);
    if (!meta || !info || !steps || !markers || !checkpoints) return "reader tables missing";
    // Built apart and copied out only whole, so a refused replay leaves both records zero.
    auto work_meta = std::make_unique<InputRouteMeta>();
    auto work_info = std::make_unique<ReplayFileInfo>();
    std::memset(work_meta.get(), 0, sizeof *work_meta);
    std::memset(work_info.get(), 0, sizeof *work_info);
    ReplayEntries entries(*work_info);
    // The digest count is bounded by the frame count, which the header gives first.
    if (file) {
        const off_t at = ftello(file);
        uint8_t h[INPUT_ROUTE_V3_HEADER_BYTES];
        // A header too short to read is not refused here: the count stays 0 and the container
        // reader below meets the same bytes.
        if (at >= 0 && read_exact(file, h, sizeof h)) entries.frame_count = u32_at(h + 16);
        // The container reader must start where the caller's position was, so the peek is undone.
        if (at < 0 || fseeko(file, at, SEEK_SET) != 0) return "unseekable route";
    }
    // steps and checkpoints are handed over directly, not built apart like the two records, so
    // their contents mean nothing after a refusal.
    if (const char* reason = psx::savestate::input_route_v3_read_replay(file, *work_meta, steps, checkpoints, entries))
        return reason;
    if (const char* reason = replay_checks(entries, *work_meta, checkpoints)) return reason;
    std::memcpy(meta, work_meta.get(), sizeof *meta);
    std::memcpy(info, work_info.get(), sizeof *info);
    // Only marker_count entries are written; the rest of the caller's table keeps its old
    // contents.
    for (uint32_t i = 0; i < meta->marker_count; ++i)
        markers[i] = ReplayMarker{meta->markers[i].frame, meta->markers[i].kind};
    return nullptr;
}

} // extern "C"
