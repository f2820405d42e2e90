// The PSXRTI2 and PSXRTI3 readers. Nothing is sized from a header before the file's length
// has been checked against it, and every extension entry is checked against what is left
// of the extension area before its payload is read.
#include "savestate/routes/input_route_format.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "savestate/routes/input_route_v3_reader.h"

namespace {

// Turns a PSXRTI2 or PSXRTI3 stream into run-length steps and a metadata record, giving null on
// success or a fixed reason text. For PSXRTI3, v3_read takes the sizes from the header, measures
// the file, and lets V3Reader walk the extension area one entry at a time. Handlers judge an entry
// by itself and against the header; rules that join several entries wait for whole_route, because
// entries may come in any order. The file then stands at the first record, and the record reader
// that fits the ports and record size is called. Replays take the same path, with a hook that is
// offered each entry first.
constexpr uint32_t kMaxExtensionBytes = 16u * 1024 * 1024;
// A capacity entry must carry exactly this number. It equals the highest frame count the PSXRTI3
// header check accepts.
constexpr uint32_t kCapacityFrames = 4000000;

// Little-endian, whatever the host's byte order. The casts come before the shifts because a byte
// of 0x80 or more shifted left by 24 would not fit a signed int. The bytes 10 27 00 00 give
// 0x2710, which is 10000.
uint32_t u32_at(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t u64_at(const uint8_t* p) { return u32_at(p) | uint64_t(u32_at(p + 4)) << 32; }

bool read_exact(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// An empty string passes, so the caller must check the length itself, as identity_text does for
// the pin.
bool lower_hex(const char* s) {
    for (; *s; ++s)
        if (!((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'f'))) return false;
    return true;
}

// The match is exact and case-sensitive; "LLE" is refused.
bool known_boot_mode(const char* s) {
    return !std::strcmp(s, "lle") || !std::strcmp(s, "hle") || !std::strcmp(s, "hle-calls") ||
           !std::strcmp(s, "hle-boot");
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// What the extension area told, beside the metadata record itself.
struct Seen {
    // A flag goes up as soon as its entry is met, so a second entry of that tag is refused as a
    // duplicate.
    bool port_layout = false, events = false, disc_set = false, capacity = false, disc_digest = false;
    // The tag's distance from 0x80000101 is the bit number: 0x80000103 sets bit 2, and all five
    // together make 0x1F.
    unsigned identity = 0; // one bit per identity tag 0x80000101..0x80000105
};

// A handler that succeeds must have consumed exactly len bytes, because extensions() reads the
// padding and the next entry from wherever the handler stopped. Handlers rely on record_size and
// frame_count being set in meta already, and on the rest of meta being zero.
struct V3Reader {
    FILE* f;
    InputRouteMeta& meta;
    InputRouteCheckpoint* checkpoints;
    psx::savestate::V3EntryHook* replay; // null for a route
    Seen seen;
    std::unique_ptr<uint8_t, FreeDeleter> checkpoint_buffer; // freed on every way out

    // The payload is a port count, three zero bytes and one device byte per port, so 5 bytes for
    // one port and 6 for two. The record size that follows from the devices must equal the
    // header's.
    const char* port_layout(uint32_t len) {
        if (seen.port_layout) return "duplicate port layout";
        seen.port_layout = true;
        uint8_t p[6];
        if ((len != 5 && len != 6) || !read_exact(f, p, len)) return "port layout length";
        const uint32_t ports = p[0];
        if ((ports != 1 && ports != 2) || p[1] || p[2] || p[3] || len != 4 + ports) return "port layout";
        uint32_t size = 4;
        for (uint32_t i = 0; i < ports; ++i) {
            const uint8_t device = p[4 + i];
            if (device > 2) return "port device";
            // One digital pad gives 4 + 4 = 8 bytes, one DualShock 4 + 8 = 12, and two digital
            // pads 4 + 4 + 4 = 12 as well. Size 12 alone therefore does not tell the last two
            // apart. Device 0 adds nothing and is left for whole_route to refuse.
            size += device == 1 ? 4 : device == 2 ? 8 : 0;
        }
        if (size != meta.record_size) return "port record size";
        meta.port_count = ports;
        meta.port1_device = p[4];
        meta.port2_device = ports == 2 ? p[5] : 0;
        return nullptr;
    }

    const char* console_events(uint32_t len) {
        if (seen.events) return "duplicate console events";
        seen.events = true;
        uint8_t head[4];
        if (len < 4 || !read_exact(f, head, 4)) return "console events length";
        const uint32_t count = u32_at(head);
        // The count is bounded before it is trusted as a table index, and that bound also keeps 8
        // * count from wrapping. Three events need len 28.
        if (count > INPUT_ROUTE_MAX_EVENTS || len != 4 + 8 * count) return "console events length";
        uint32_t previous = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t e[8];
            if (!read_exact(f, e, 8)) return "short console event";
            const uint32_t frame = u32_at(e);
            const uint8_t kind = e[4], disc = e[5];
            // Events may share a frame but may not go back, and a frame equal to frame_count is
            // still allowed.
            if (e[6] || e[7] || frame > meta.frame_count || frame < previous) return "console event frame/reserved/order";
            if (kind < 1 || kind > 4) return "console event kind";
            // Kinds 1 and 2 must name no disc, and kinds 3 and 4 must name one. The upper bound of
            // the disc number waits for whole_route, since the disc set may come later in the
            // file.
            if ((kind <= 2) != (disc == 0)) return "console event disc";
            previous = frame;
            meta.console_events[i] = InputRouteConsoleEvent{frame, kind, disc, 0};
        }
        meta.console_event_count = count;
        return nullptr;
    }

    const char* disc_set(uint32_t len) {
        if (seen.disc_set) return "duplicate disc set";
        seen.disc_set = true;
        uint8_t head[4];
        if (len < 4 || !read_exact(f, head, 4)) return "disc set length";
        const uint32_t count = u32_at(head);
        // At least one disc and at most eight; two discs need len 4 + 72 = 76.
        if (count < 1 || count > INPUT_ROUTE_MAX_DISCS || len != 4 + 36 * count) return "disc set length";
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t e[36];
            if (!read_exact(f, e, 36)) return "short disc set";
            if (e[0] < 1 || e[0] > 2 || e[1] || e[2] || e[3]) return "disc set kind/reserved";
            InputRouteDiscEntry& d = meta.discs[i];
            d.kind = e[0];
            std::memcpy(d.digest, e + 4, 32);
        }
        meta.disc_count = count;
        return nullptr;
    }

    const char* capacity(uint32_t len) {
        if (seen.capacity) return "duplicate capacity admission";
        seen.capacity = true;
        uint8_t p[8];
        if (len != 8 || !read_exact(f, p, 8) || u32_at(p) != 1 || u32_at(p + 4) != kCapacityFrames)
            return "capacity admission";
        // This has two effects: whole_route accepts more than 1,000,000 frames, and a route's step
        // limit rises from 65,536 to 131,072.
        meta.capacity_admitted = 1;
        return nullptr;
    }

    const char* identity_text(uint32_t tag, uint32_t len) {
        char* field = tag == INPUT_ROUTE_TAG_PIN           ? meta.pin
                      : tag == INPUT_ROUTE_TAG_DISC_SERIAL ? meta.disc_serial
                      : tag == INPUT_ROUTE_TAG_BIOS_NAME   ? meta.bios_name
                                                           : meta.boot_mode;
        // No flag is needed for duplicates: the field starts zeroed and an accepted text has at
        // least one character, so a filled first byte means the tag was seen before.
        if (const char* reason = input_route_v3_text(f, len, field)) return reason;
        seen.identity |= 1u << (tag - INPUT_ROUTE_TAG_PIN);
        if (tag == INPUT_ROUTE_TAG_PIN) {
            if (len != 40) return "pin length";
            if (!lower_hex(field)) return "pin hex";
        }
        if (tag == INPUT_ROUTE_TAG_BOOT_MODE && !known_boot_mode(field)) return "boot mode";
        return nullptr;
    }

    const char* disc_digest(uint32_t len) {
        if (seen.disc_digest) return "duplicate identity tag";
        seen.disc_digest = true;
        uint8_t e[36];
        if (len != 36 || !read_exact(f, e, 36)) return "disc digest length";
        if (e[0] < 1 || e[0] > 2 || e[1] || e[2] || e[3]) return "disc digest kind";
        meta.disc_digest_kind = e[0];
        std::memcpy(meta.disc_digest, e + 4, 32);
        // The digest shares the identity mask with the four texts, so whole_route can ask for all
        // five at once.
        seen.identity |= 1u << (INPUT_ROUTE_TAG_DISC_DIGEST - INPUT_ROUTE_TAG_PIN);
        return nullptr;
    }

    // This entry may repeat, one marker in each. Frames must strictly increase, which whole_route
    // needs for matching checkpoints; the first marker may be at frame 0 and the last at
    // frame_count.
    const char* marker(uint32_t len) {
        uint8_t e[8];
        if (len != 8 || !read_exact(f, e, 8)) return "marker length";
        const uint32_t frame = u32_at(e);
        const uint8_t last_kind = replay ? 3 : 2; // a replay's END marker is kind 3
        if (e[4] < 1 || e[4] > last_kind || e[5] || e[6] || e[7]) return "marker kind";
        if (frame > meta.frame_count) return "marker frame";
        if (meta.marker_count > 0 && frame <= meta.markers[meta.marker_count - 1].frame) return "marker order";
        if (meta.marker_count >= INPUT_ROUTE_MAX_MARKERS) return "marker capacity";
        InputRouteMarker& m = meta.markers[meta.marker_count++];
        m.frame = frame;
        m.kind = e[4];
        return nullptr;
    }

    const char* checkpoint(uint32_t len) {
        if (meta.checkpoint_count >= INPUT_ROUTE_MAX_CHECKPOINTS) return "checkpoint capacity";
        // The fixed size is 4 + 4 + 8 + 32 bytes and then 512 hashes of 8 bytes: 48 + 4096 = 4144.
        if (len != INPUT_ROUTE_CHECKPOINT_BYTES) return "checkpoint length";
        // Allocated at the first checkpoint and reused by the later ones, so a route without
        // checkpoints allocates nothing here.
        if (!checkpoint_buffer) checkpoint_buffer.reset(static_cast<uint8_t*>(std::malloc(INPUT_ROUTE_CHECKPOINT_BYTES)));
        uint8_t* b = checkpoint_buffer.get();
        if (!b) return "checkpoint memory";
        if (!read_exact(f, b, INPUT_ROUTE_CHECKPOINT_BYTES)) return "short checkpoint";
        // The slot is filled before its values are judged. The count moves only after the last
        // check, so a refused record is never counted.
        InputRouteCheckpoint& c = checkpoints[meta.checkpoint_count];
        c.frame = u32_at(b);
        c.reserved = u32_at(b + 4);
        c.cycles = u64_at(b + 8);
        std::memcpy(c.ram_sha256, b + 16, 32);
        for (int i = 0; i < 512; ++i) c.page_fnv[i] = u64_at(b + 48 + 8 * i);
        if (c.reserved) return "checkpoint reserved";
        if (c.frame > meta.frame_count) return "checkpoint frame";
        if (meta.checkpoint_count > 0 && c.frame <= checkpoints[meta.checkpoint_count - 1].frame)
            return "checkpoint order";
        ++meta.checkpoint_count;
        return nullptr;
    }

    // A replay's hook may claim a tag, and must then have consumed the payload. When it leaves
    // handled false, its reason is ignored and the switch expects the payload still unread.
    const char* entry(uint32_t tag, uint32_t len) {
        if (replay) {
            bool handled = false;
            const char* reason = replay->entry(f, tag, len, handled);
            if (handled) return reason;
        }
        switch (tag) {
        case INPUT_ROUTE_TAG_PORT_LAYOUT: return port_layout(len);
        case INPUT_ROUTE_TAG_CONSOLE_EVENTS: return console_events(len);
        case INPUT_ROUTE_TAG_DISC_SET: return disc_set(len);
        case INPUT_ROUTE_TAG_CAPACITY: return capacity(len);
        case INPUT_ROUTE_TAG_PIN:
        case INPUT_ROUTE_TAG_DISC_SERIAL:
        case INPUT_ROUTE_TAG_BIOS_NAME:
        case INPUT_ROUTE_TAG_BOOT_MODE: return identity_text(tag, len);
        case INPUT_ROUTE_TAG_DISC_DIGEST: return disc_digest(len);
        case INPUT_ROUTE_TAG_MARKER: return marker(len);
        case INPUT_ROUTE_TAG_CHECKPOINT: return checkpoint(len);
        case 0x80000304u:
        case 0x80000305u:
        case 0x80000308u: break; // the replay's own optional entries
        default:
            // Unknown tags are refused or skipped by their bits: 0x00000205 is refused because bit
            // 31 is clear, 0x80000106 because its family is strict, and 0x80000200 is skipped.
            if (!(tag & 0x80000000u)) return "unsupported mandatory extension tag";
            if ((tag & 0xFFFFFF00u) == 0x80000100u) return "unsupported identity/marker tag";
            break;
        }
        // Seeking beyond the end of a file can succeed, so this call does not prove the payload is
        // there. That comes from the file size check in v3_read and from len having been held to
        // what is left.
        if (fseeko(f, off_t(len), SEEK_CUR) != 0) return "short extension payload";
        return nullptr;
    }

    const char* extensions(uint32_t size) {
        uint64_t left = size;
        while (left > 0) {
            uint8_t head[8];
            if (left < 8 || !read_exact(f, head, 8)) return "short extension entry";
            left -= 8;
            const uint32_t tag = u32_at(head), len = u32_at(head + 4);
            // The sum is made in 64 bits, since a len of 0xFFFFFFFF plus 3 would wrap in 32. A
            // payload of 5 bytes takes up 8, three of them padding.
            const uint64_t padded = (uint64_t(len) + 3) & ~uint64_t(3);
            if (len > left || padded > left) return "extension length";
            if (const char* reason = entry(tag, len)) return reason;
            uint8_t pad[3] = {0, 0, 0};
            const size_t pad_len = size_t(padded - len);
            // Padding must be zero; a payload whose length is a multiple of 4 has none.
            if (pad_len && (!read_exact(f, pad, pad_len) || !all_zero(pad, pad_len))) return "extension padding";
            left -= padded;
        }
        return nullptr;
    }

    // Replays hold DualShock records of one port only.
    const char* replay_records() const {
        // Without a layout entry the 12-byte size alone means DualShock. With one, the layout is
        // tested before the size, because two digital pads also make 12 bytes.
        if (meta.record_size == 8) return "digital records not admitted";
        if (seen.port_layout && !(meta.port_count == 1 && meta.port1_device == 2))
            return "declared port layout not supported";
        if (meta.record_size != 12) return "record size";
        return nullptr;
    }

    // Runs after the last entry, when the layout, discs, markers and checkpoints are all known. It
    // also sets identity_present.
    const char* whole_route(bool two_pad_table) {
        if (meta.frame_count > INPUT_ROUTE_MAX_FRAMES && !meta.capacity_admitted)
            return "long route lacks capacity admission";
        if (replay) {
            if (const char* reason = replay_records()) return reason;
        } else if (seen.port_layout) {
            const bool one = meta.port_count == 1 && (meta.port1_device == 1 || meta.port1_device == 2);
            // Two ports need both pads digital and a table from the caller, so v3_read can later
            // use two_pad without a null check.
            const bool two = meta.port_count == 2 && meta.port1_device == 1 && meta.port2_device == 1 && two_pad_table;
            if (!one && !two) return "declared port layout not supported";
        } else if (meta.record_size != 8 && meta.record_size != 12) {
            return "record size";
        }
        if (seen.events && !seen.disc_set) return "console events require disc set";
        // Disc numbers start at 1, so a number equal to disc_count names the last disc, and 0
        // means none.
        for (uint32_t i = 0; i < meta.console_event_count; ++i)
            if (meta.console_events[i].disc > meta.disc_count) return "console event disc index";
        // Identity is all or nothing: a route with four of the five entries is refused, one with
        // none is accepted as having no identity.
        if (seen.identity != 0 && seen.identity != 0x1Fu) return "partial identity";
        meta.identity_present = seen.identity == 0x1Fu;
        uint32_t m = 0;
        // Both lists rise strictly, so one pass with m never turning back is enough. With markers
        // at 100, 250 and 400, a checkpoint at 250 matches the second; one at 300 stops at 400 and
        // is refused.
        for (uint32_t c = 0; c < meta.checkpoint_count; ++c) {
            while (m < meta.marker_count && meta.markers[m].frame < checkpoints[c].frame) ++m;
            if (m == meta.marker_count || meta.markers[m].frame != checkpoints[c].frame)
                return "checkpoint without marker";
        }
        return nullptr;
    }
};

// meta must come in zeroed, because counts, capacity_admitted and the first byte of each text are
// read before they are written.
const char* v3_read(FILE* f, InputRouteMeta& meta, InputRouteStep* digital, InputRouteDualShockStep* dualshock,
                    InputRouteTwoPadStep* two_pad, InputRouteCheckpoint* checkpoints,
                    psx::savestate::V3EntryHook* replay) {
    if (!f) return "unseekable route";
    // The route may begin anywhere in the file, but must run to its end. Offsets are therefore
    // taken from start, not from zero.
    const off_t start = ftello(f);
    if (start < 0 || fseeko(f, start, SEEK_SET) != 0) return "unseekable route";
    uint8_t h[INPUT_ROUTE_V3_HEADER_BYTES];
    if (!read_exact(f, h, sizeof h)) return "short header";
    // Eight bytes are compared, so the terminating zero after the seven letters is part of the
    // identity.
    if (std::memcmp(h, "PSXRTI3", 8) != 0 || u32_at(h + 8) != 3) return "header identity";
    meta.record_size = u32_at(h + 12);
    meta.frame_count = u32_at(h + 16);
    const uint32_t flags = u32_at(h + 20), ext = u32_at(h + 24);
    // The wider limit applies here because the capacity entry has not been read yet; whole_route
    // applies the ordinary one.
    if (meta.frame_count < 1 || meta.frame_count > INPUT_ROUTE_MAX_FRAMES_ADMITTED) return "frame count";
    if (flags != 0) return "flags";
    if (ext > kMaxExtensionBytes || ext % 4 != 0) return "extension size";

    if (fseeko(f, 0, SEEK_END) != 0) return "unseekable route";
    const off_t end = ftello(f);
    // The size must match exactly, so trailing bytes are refused too. With no extensions, 600
    // records of 12 bytes make 28 + 7200 = 7228. The product is 64-bit because record_size is
    // still unchecked.
    const uint64_t expected = INPUT_ROUTE_V3_HEADER_BYTES + uint64_t(ext) + uint64_t(meta.record_size) * meta.frame_count;
    if (end < start || uint64_t(end - start) != expected) return "file size";
    // Measuring moved the position to the end; the walk has to start right after the header.
    if (fseeko(f, start + INPUT_ROUTE_V3_HEADER_BYTES, SEEK_SET) != 0) return "unseekable route";
    if (!checkpoints) return "checkpoint table missing";

    if (replay) replay->start = start;
    V3Reader r{f, meta, checkpoints, replay, {}, {}};
    if (const char* reason = r.extensions(ext)) return reason;
    if (const char* reason = r.whole_route(two_pad != nullptr)) return reason;

    if (replay) {
        if (!dualshock) return "DualShock records not admitted";
        // A replay is held to 65,536 steps even with a capacity entry, which here lifts the frame
        // limit alone.
        return input_dualshock_route_read_records_capacity(f, meta.frame_count, dualshock, &meta.step_count,
                                                           INPUT_ROUTE_STEP_CAPACITY);
    }

    const uint32_t capacity = meta.capacity_admitted ? INPUT_ROUTE_STEP_CAPACITY_ADMITTED : INPUT_ROUTE_STEP_CAPACITY;
    // The port count is asked before the record size, since two digital pads have the same 12-byte
    // records as a DualShock.
    if (meta.port_count == 2)
        return input_route_read_two_pad_records_capacity(f, meta.frame_count, two_pad, &meta.step_count, capacity);
    if (meta.record_size == 8) {
        if (!digital) return "digital records not admitted";
        return input_route_read_records_capacity(f, meta.frame_count, digital, &meta.step_count, capacity);
    }
    if (!dualshock) return "DualShock records not admitted";
    return input_dualshock_route_read_records_capacity(f, meta.frame_count, dualshock, &meta.step_count, capacity);
}

} // namespace

namespace psx::savestate {
// Unlike the route reader below, this one writes straight into the caller's meta, so a failure can
// leave it partly filled.
const char* input_route_v3_read_replay(FILE* file, InputRouteMeta& meta, InputRouteDualShockStep* steps,
                                       InputRouteCheckpoint* checkpoints, V3EntryHook& hook) {
    return v3_read(file, meta, nullptr, steps, nullptr, checkpoints, &hook);
}
} // namespace psx::savestate

extern "C" {

const char* input_route_v3_text(FILE* file, uint32_t length, char field[INPUT_ROUTE_TEXT_FIELD]) {
    if (field[0]) return "duplicate identity tag";
    // An empty text would leave field[0] zero and hide a later duplicate. The upper limit of 127
    // keeps room for the terminator, which the file does not hold.
    if (length < 1 || length > INPUT_ROUTE_TEXT_FIELD - 1) return "identity text length";
    char text[INPUT_ROUTE_TEXT_FIELD];
    if (!read_exact(file, text, length)) return "short identity text";
    for (uint32_t i = 0; i < length; ++i) {
        if (uint8_t(text[i]) < 0x20 || uint8_t(text[i]) > 0x7E) {
            field[0] = '\0';
            return "identity text byte";
        }
    }
    std::memcpy(field, text, length);
    field[length] = '\0';
    return nullptr;
}

// Only the metadata is all or nothing: the checkpoint table is written in place and may hold
// entries of a refused route.
const char* input_route_v3_read_impl_capacity(FILE* file, InputRouteMeta* meta, InputRouteStep* digital,
                                              InputRouteDualShockStep* dualshock, InputRouteTwoPadStep* two_pad,
                                              InputRouteCheckpoint* checkpoints) {
    if (!meta) return "no metadata record";
    std::memset(meta, 0, sizeof *meta);
    // Built apart and copied out only whole, so a refused route leaves the record zero.
    auto work = std::make_unique<InputRouteMeta>();
    std::memset(work.get(), 0, sizeof *work);
    const char* reason = v3_read(file, *work, digital, dualshock, two_pad, checkpoints, nullptr);
    if (!reason) std::memcpy(meta, work.get(), sizeof *meta);
    return reason;
}

const char* input_dualshock_route_read(FILE* file, InputRouteDualShockStep* steps, uint32_t* out_steps,
                                       uint32_t* out_frames) {
    if (out_steps) *out_steps = 0;
    if (out_frames) *out_frames = 0;
    uint8_t h[INPUT_ROUTE_V1_V2_HEADER_BYTES];
    if (!file || !read_exact(file, h, sizeof h)) return "short header";
    // This version has one fixed record size, 12, and no extension area, so neither ports nor a
    // higher capacity can be declared.
    if (std::memcmp(h, "PSXRTI2", 8) != 0 || u32_at(h + 8) != 2 || u32_at(h + 12) != 12) return "header identity";
    const uint32_t frames = u32_at(h + 16);
    if (u32_at(h + 20) != 0 || frames < 1 || frames > INPUT_ROUTE_MAX_FRAMES) return "frame count/reserved";
    // The count goes to a local first, so that the caller's counts stay 0 if the records are
    // refused.
    uint32_t count = 0;
    if (const char* reason =
            input_dualshock_route_read_records_capacity(file, frames, steps, &count, INPUT_ROUTE_STEP_CAPACITY))
        return reason;
    if (out_steps) *out_steps = count;
    if (out_frames) *out_frames = frames;
    return nullptr;
}

} // extern "C"
