// The two card slots: images in memory bound to files, loading, write-back after every
// written frame, the extension trailer, replay swaps and re-binding.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/memcard/card_file_publish.h"
#include "devices/memcard/memcard.h"

namespace {

using psx::memcard::IfExists;
using psx::memcard::PublishOutcome;

// One card position. It holds a usable card only while present is set: after a short file the path
// is set with no card, and a replay's card is present with no path. Assigning a fresh Slot resets
// everything, so the defaults here are also the state of an empty slot.
struct Slot {
    uint8_t image[MEMCARD_IMAGE_BYTES] = {};
    std::string path; // empty: not bound
    bool present = false;
    bool dirty = false;
    // The bytes that follow the image in the file, at most MEMCARD_TRAILER_MAX of them. Without a
    // codec they are written back just as they were read.
    std::vector<uint8_t> trailer;
    // While either trailer flag is set, flush_slot refuses with -2 and leaves the file alone.
    bool trailer_bad = false;      // the trailer could not be read whole
    bool trailer_unsynced = false; // the codec failed on it or has not seen it
    int last_flush = 0;
    int reported_flush = 0; // last flush result a message was printed for
};

struct CardSlots {
    Slot slots[2];
    Slot saved[2]; // the player's cards while a replay's cards are installed
    bool replay = false;
    MemcardTrailerDecode decode = nullptr;
    MemcardTrailerEncode encode = nullptr;
};
CardSlots s_cards;

bool valid_slot(int slot) { return slot == 0 || slot == 1; }

void clear_slot(Slot& s) { s = Slot{}; }

bool path_fits(const std::string& path, int slot) {
    if (path.size() <= MEMCARD_PATH_MAX) return true;
    std::fprintf(stderr, "[memcard] card %d: path longer than %u characters, slot left empty: %s\n", slot + 1,
                 MEMCARD_PATH_MAX, path.c_str());
    return false;
}

std::string default_path(const char* folder, int slot) {
    return std::string(folder) + "/card" + std::to_string(slot + 1) + ".mcd";
}

void run_decode(int slot) {
    Slot& s = s_cards.slots[slot];
    s.trailer_unsynced =
        s_cards.decode && s_cards.decode(slot, s.image, s.trailer.data(), (uint32_t)s.trailer.size()) < 0;
}

// Reads a card file: the image, then whatever follows it as the trailer. A trailer that
// cannot be kept whole blocks every write-back, so the file's tail is never lost.
bool load_image(int slot, FILE* f) {
    Slot& s = s_cards.slots[slot];
    s.trailer.clear();
    s.trailer_bad = false;
    s.trailer_unsynced = false;
    // The image is read into a buffer of its own, so a short or failing read leaves s.image as it
    // was; only a full 131,072 bytes are copied over it further down.
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    if (got < MEMCARD_IMAGE_BYTES) {
        if (std::ferror(f))
            std::fprintf(stderr, "[memcard] %s: cannot read the card (%s); slot %d left empty\n", s.path.c_str(),
                         std::strerror(errno), slot + 1);
        else
            std::fprintf(stderr, "[memcard] %s: %zu bytes, a card image needs %u; slot %d left empty\n", s.path.c_str(),
                         got, MEMCARD_IMAGE_BYTES, slot + 1);
        return false;
    }
    const int first = std::fgetc(f);
    if (first == EOF) {
        if (std::ferror(f)) s.trailer_bad = true;
    } else {
        // Room for one byte beyond the limit, which is how a too-long trailer shows. With 131,072
        // bytes after the image, more is 131,071 and the trailer is kept; with 131,073, more is
        // 131,072, the sum passes the limit and trailer_bad is set.
        std::vector<uint8_t> tail(MEMCARD_TRAILER_MAX + 1);
        tail[0] = (uint8_t)first;
        const size_t more = std::fread(tail.data() + 1, 1, MEMCARD_TRAILER_MAX, f);
        if (more + 1 > MEMCARD_TRAILER_MAX || std::ferror(f)) {
            s.trailer_bad = true;
        } else {
            tail.resize(more + 1);
            s.trailer = std::move(tail);
        }
    }
    std::memcpy(s.image, image.data(), MEMCARD_IMAGE_BYTES);
    // The card can still be read in this case: load_image returns true and just the write-back is
    // blocked. The codec is not shown a partial trailer.
    if (s.trailer_bad)
        std::fprintf(stderr,
                     "[memcard] %s: the data after the card image is unreadable or longer than %u bytes; "
                     "the card will not be written\n",
                     s.path.c_str(), MEMCARD_TRAILER_MAX);
    else
        run_decode(slot);
    return true;
}

// Returns whether the file could be opened, not whether it held a card; that answer is in present.
// The difference matters to open_or_create: a short file counts as opened and so is not replaced
// by a blank card.
bool load_from_path(int slot) {
    Slot& s = s_cards.slots[slot];
    FILE* f = std::fopen(s.path.c_str(), "rb");
    if (!f) return false;
    s.present = load_image(slot, f);
    std::fclose(f);
    return true;
}

// A missing card file becomes a blank card. Only a file that does not exist is created:
// one that could not be read, or that appears meanwhile, is never replaced.
void open_or_create(int slot) {
    Slot& s = s_cards.slots[slot];
    if (load_from_path(slot)) return;
    const int open_error = errno;
    if (open_error != ENOENT) {
        std::fprintf(stderr, "[memcard] %s: cannot open the card (%s); slot %d left empty, file untouched\n",
                     s.path.c_str(), std::strerror(open_error), slot + 1);
        return;
    }
    memcard_format(s.image);
    // Keep covers the gap between the failed open and the creation: if the file appears in
    // between, the outcome is AlreadyExists, the blank image is wiped and that file is loaded
    // instead.
    const psx::memcard::PublishResult r = psx::memcard::publish_card_file(s.path, s.image, nullptr, 0, IfExists::Keep);
    if (r.outcome == PublishOutcome::AlreadyExists) {
        std::memset(s.image, 0, sizeof s.image);
        if (!load_from_path(slot))
            std::fprintf(stderr, "[memcard] %s: cannot open the card (%s); slot %d left empty\n", s.path.c_str(),
                         std::strerror(errno), slot + 1);
        return;
    }
    if (r.outcome != PublishOutcome::Published) {
        std::fprintf(stderr, "[memcard] %s: cannot create a blank card: %s (%s); slot %d left empty\n", s.path.c_str(),
                     r.step, std::strerror(r.error), slot + 1);
        std::memset(s.image, 0, sizeof s.image);
        return;
    }
    s.present = true;
    run_decode(slot);
}

void report_flush(int slot, const char* why) {
    Slot& s = s_cards.slots[slot];
    // A message appears when the result changes, not at each failed frame. Results -1, -1, -2, 0,
    // -1 print three messages, at the first -1, at -2 and at the last -1; the 0 prints nothing but
    // makes the next failure count as new.
    if (s.last_flush == s.reported_flush) return;
    s.reported_flush = s.last_flush;
    if (s.last_flush == 0) return;
    std::fprintf(stderr, "[memcard] %s: card %d not written: %s; the file keeps its previous contents\n",
                 s.path.c_str(), slot + 1, why);
}

// Writes a dirty slot to its path; the result is also the slot's last flush result.
int flush_slot(int slot, IfExists if_exists) {
    Slot& s = s_cards.slots[slot];
    // Checked before the codec runs, because writing now would replace a trailer that is not fully
    // known in memory. The slot stays dirty, so a later flush tries again once the flags are
    // cleared.
    if (s.trailer_bad || s.trailer_unsynced) {
        s.last_flush = -2;
        report_flush(slot, s.trailer_bad ? "its extension trailer could not be read whole"
                                         : "the extension codec has not accepted its trailer");
        return -2;
    }
    std::vector<uint8_t> encoded;
    const bool encoding = s_cards.encode != nullptr;
    if (encoding) {
        encoded.resize(MEMCARD_TRAILER_MAX);
        const int n = s_cards.encode(slot, s.image, encoded.data(), MEMCARD_TRAILER_MAX);
        if (n < 0 || (uint32_t)n > MEMCARD_TRAILER_MAX) {
            s.last_flush = -2;
            report_flush(slot, "the extension codec returned an unusable trailer");
            return -2;
        }
        encoded.resize((size_t)n);
    }
    const std::vector<uint8_t>& trailer = encoding ? encoded : s.trailer;
    const psx::memcard::PublishResult r =
        psx::memcard::publish_card_file(s.path, s.image, trailer.data(), trailer.size(), if_exists);
    if (r.outcome == PublishOutcome::Published) {
        s.dirty = false;
        if (encoding) s.trailer = std::move(encoded);
        s.last_flush = 0;
        report_flush(slot, "");
        return 0;
    }
    // The dirty flag stays set on failure, which lets the next memcard_flush try the whole image
    // again.
    s.last_flush = -1;
    if (r.outcome == PublishOutcome::AlreadyExists) return (int)PublishOutcome::AlreadyExists;
    char why[160];
    std::snprintf(why, sizeof why, "%s (%s)", r.step, std::strerror(r.error));
    report_flush(slot, why);
    return -1;
}

// Whether the file at path holds exactly what the slot would write there.
enum class FileMatch { Missing, Same, Different, Unreadable };
FileMatch compare_with_file(const Slot& s, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno == ENOENT ? FileMatch::Missing : FileMatch::Unreadable;
    // One byte larger than the longest card file, so an oversized file gives a count that cannot
    // equal image plus trailer. A slot without a trailer needs exactly 131,072 bytes to match.
    std::vector<uint8_t> bytes(MEMCARD_IMAGE_BYTES + MEMCARD_TRAILER_MAX + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool error = std::ferror(f) != 0;
    std::fclose(f);
    if (error) return FileMatch::Unreadable;
    if (got != MEMCARD_IMAGE_BYTES + s.trailer.size()) return FileMatch::Different;
    if (std::memcmp(bytes.data(), s.image, MEMCARD_IMAGE_BYTES) != 0) return FileMatch::Different;
    if (!s.trailer.empty() && std::memcmp(bytes.data() + MEMCARD_IMAGE_BYTES, s.trailer.data(), s.trailer.size()))
        return FileMatch::Different;
    return FileMatch::Same;
}

// Moves a slot to a card file in another folder. A card already there is the player's too:
// it is never overwritten, and the slot then stays where it was.
int rebind_slot_to(int slot, const std::string& path) {
    Slot& s = s_cards.slots[slot];
    if (!s.present) {
        s.path = path;
        return 0;
    }
    switch (compare_with_file(s, path)) {
        case FileMatch::Same:
            s.path = path;
            s.dirty = false;
            return 0;
        case FileMatch::Different:
            std::fprintf(stderr, "[memcard] %s: a different card is already there; card %d stays bound to %s\n",
                         path.c_str(), slot + 1, s.path.c_str());
            return -1;
        case FileMatch::Unreadable:
            std::fprintf(stderr, "[memcard] %s: cannot read the file there (%s); card %d stays bound to %s\n",
                         path.c_str(), std::strerror(errno), slot + 1, s.path.c_str());
            return -1;
        case FileMatch::Missing: break;
    }
    const std::string old_path = s.path;
    const bool old_dirty = s.dirty;
    const int old_flush = s.last_flush;
    // The write goes to s.path, so the new path has to be in place before the call; the old path,
    // dirty flag and result are put back if it fails. Keep guards against a card that appears
    // after the comparison found none.
    s.path = path;
    s.dirty = true;
    if (flush_slot(slot, IfExists::Keep) == 0) return 0;
    std::fprintf(stderr, "[memcard] %s: card %d could not be written there; it stays bound to %s\n", path.c_str(),
                 slot + 1, old_path.c_str());
    s.path = old_path;
    s.dirty = old_dirty;
    s.last_flush = old_flush;
    return -1;
}

} // namespace

extern "C" {

int memcard_init_slots(const char* folder, const MemcardSlotConfig* config) {
    // During a replay the slots hold the replay's cards and the player's are parked in saved, so
    // nothing is reloaded; the call still reports 0.
    if (s_cards.replay) return 0;
    // A frame whose write-back failed gets one more chance before the slots reload.
    for (int slot = 0; slot < 2; ++slot) memcard_flush(slot);
    for (Slot& s : s_cards.slots) clear_slot(s);
    memcard_ensure_dir(folder);
    for (int slot = 0; slot < 2; ++slot) {
        const char* configured = nullptr;
        if (config) {
            if (!(slot == 0 ? config->card1_enabled : config->card2_enabled)) continue;
            configured = slot == 0 ? config->card1_path : config->card2_path;
        }
        std::string path;
        if (configured && *configured)
            path = configured;
        else if (folder && *folder)
            path = default_path(folder, slot);
        else
            continue;
        if (!path_fits(path, slot)) continue;
        s_cards.slots[slot].path = path;
        if (const int n = psx::memcard::clear_stale_card_temporaries(path))
            std::fprintf(stderr, "[memcard] %s: removed %d temporary file(s) left by an interrupted write\n",
                         path.c_str(), n);
        open_or_create(slot);
    }
    return 0;
}

int memcard_init(const char* folder) { return memcard_init_slots(folder, nullptr); }

int memcard_read_sector(int slot, int frame, uint8_t* out) {
    if (!valid_slot(slot) || frame < 0 || (uint32_t)frame >= MEMCARD_FRAMES || !out) return -1;
    const Slot& s = s_cards.slots[slot];
    if (!s.present) return -1;
    std::memcpy(out, s.image + (size_t)frame * MEMCARD_FRAME_BYTES, MEMCARD_FRAME_BYTES);
    return 0;
}

int memcard_write_sector(int slot, int frame, const uint8_t* data) {
    if (!valid_slot(slot) || frame < 0 || (uint32_t)frame >= MEMCARD_FRAMES || !data) return -1;
    Slot& s = s_cards.slots[slot];
    if (!s.present) return -1;
    std::memcpy(s.image + (size_t)frame * MEMCARD_FRAME_BYTES, data, MEMCARD_FRAME_BYTES);
    // Nothing goes to disk here. A caller that needs the frame in the file follows with
    // memcard_flush and then asks memcard_last_flush_result, as this return value speaks only for
    // the copy in memory.
    s.dirty = true;
    return 0;
}

void memcard_flush(int slot) {
    // During a replay writes stay in memory. The replay's slots start with last_flush at 0, so a
    // card write still ends as a success.
    if (!valid_slot(slot) || s_cards.replay) return;
    const Slot& s = s_cards.slots[slot];
    if (!s.dirty || s.path.empty()) return;
    flush_slot(slot, IfExists::Replace);
}

void memcard_flush_all(void) {
    memcard_flush(0);
    memcard_flush(1);
}

int memcard_last_flush_result(int slot) { return valid_slot(slot) ? s_cards.slots[slot].last_flush : -1; }

int memcard_is_present(int slot) { return valid_slot(slot) && s_cards.slots[slot].present ? 1 : 0; }

void memcard_set_extension_codec(MemcardTrailerDecode decode, MemcardTrailerEncode encode) {
    // A codec counts only as a pair: with either pointer null, both end up null.
    s_cards.decode = encode ? decode : nullptr;
    s_cards.encode = decode ? encode : nullptr;
    const bool active = s_cards.decode != nullptr;
    // Cards loaded before the codec arrived have trailers it has not seen, so writes to them are
    // refused with -2 until a load or an import runs decode. Removing the codec clears the flag,
    // and the stored trailer is then written as it stands.
    for (Slot& s : s_cards.slots) s.trailer_unsynced = active && s.present;
}

int memcard_extension_codec_active(void) { return s_cards.decode && s_cards.encode ? 1 : 0; }

int memcard_export_raw(int slot, uint8_t* out) {
    if (!valid_slot(slot) || !out || !s_cards.slots[slot].present) return -1;
    std::memcpy(out, s_cards.slots[slot].image, MEMCARD_IMAGE_BYTES);
    return 0;
}

int memcard_import_raw(int slot, const uint8_t* image) {
    // A slot without a path is refused, which also turns away imports during a replay, because the
    // replay's slots have none.
    if (!valid_slot(slot) || !image || s_cards.slots[slot].path.empty()) return -1;
    Slot& s = s_cards.slots[slot];
    std::memcpy(s.image, image, MEMCARD_IMAGE_BYTES);
    // The old trailer belongs to the old image, so it goes, and the trailer_bad block goes with
    // it. The codec starts from an empty trailer.
    s.trailer.clear();
    s.trailer_bad = false;
    s.trailer_unsynced = s_cards.decode && s_cards.decode(slot, s.image, nullptr, 0) < 0;
    s.present = true;
    s.dirty = true;
    memcard_flush(slot);
    // The slot is dirty and bound at this point, so the flush above did run and this is the result
    // of this very import. On -1 or -2 the new image remains in memory, still dirty.
    return s.last_flush;
}

int memcard_replay_supported(void) {
    if (s_cards.decode || s_cards.encode) return 0;
    for (const Slot& s : s_cards.slots)
        if (!s.trailer.empty() || s.trailer_bad || s.trailer_unsynced) return 0;
    return 1;
}

int memcard_replay_begin(const uint8_t* images, uint32_t present_mask) {
    if (!images || present_mask > 3 || !memcard_replay_supported()) return -1;
    // A second begin without an end swaps one replay's cards for another's. The saved array is
    // left alone, or the first replay's cards would overwrite the player's.
    if (s_cards.replay) {
        for (Slot& s : s_cards.slots) clear_slot(s);
    } else {
        memcard_flush_all();
        for (const Slot& s : s_cards.slots)
            if (!s.path.empty() && s.dirty) return -1;
        for (int slot = 0; slot < 2; ++slot) {
            s_cards.saved[slot] = std::move(s_cards.slots[slot]);
            // A move leaves the image and the flags in the source, so the slot has to be reset
            // explicitly. Without a path it cannot reach a card file.
            clear_slot(s_cards.slots[slot]);
        }
        s_cards.replay = true;
    }
    for (int slot = 0; slot < 2; ++slot) {
        // The two images lie back to back, 262,144 bytes in all, and both are read even if a mask
        // bit is 0. Bit 0 stands for card 1 and bit 1 for card 2, so a mask of 2 makes only card 2
        // present.
        std::memcpy(s_cards.slots[slot].image, images + (size_t)slot * MEMCARD_IMAGE_BYTES, MEMCARD_IMAGE_BYTES);
        s_cards.slots[slot].present = (present_mask >> slot) & 1u;
    }
    return 0;
}

void memcard_replay_end(void) {
    if (!s_cards.replay) return;
    for (int slot = 0; slot < 2; ++slot) {
        s_cards.slots[slot] = std::move(s_cards.saved[slot]);
        clear_slot(s_cards.saved[slot]);
    }
    s_cards.replay = false;
}

int memcard_rebind_dir(const char* folder) {
    if (!folder || !*folder || s_cards.replay) return -1;
    memcard_ensure_dir(folder);
    int result = 0;
    for (int slot = 0; slot < 2; ++slot) {
        const Slot& s = s_cards.slots[slot];
        // A slot that is neither bound nor loaded stays so. One failure does not stop the other
        // slot, so after -1 one card may have moved while the other kept its path.
        if (!s.present && s.path.empty()) continue;
        const std::string path = default_path(folder, slot);
        if (!path_fits(path, slot) || rebind_slot_to(slot, path) != 0) result = -1;
    }
    return result;
}

int memcard_rebind_paths(const char* path1, const char* path2) {
    if (s_cards.replay) return -1;
    int result = 0;
    const char* paths[2] = {path1, path2};
    for (int slot = 0; slot < 2; ++slot) {
        if (!paths[slot] || !*paths[slot]) continue;
        if (std::strlen(paths[slot]) > MEMCARD_PATH_MAX) {
            std::fprintf(stderr, "[memcard] card %d: path longer than %u characters, binding kept: %s\n", slot + 1,
                         MEMCARD_PATH_MAX, paths[slot]);
            result = -1;
            continue;
        }
        // Only the name changes: image, trailer and flags stay, and the file there is neither
        // compared nor read as in memcard_rebind_dir. Its contents come in through
        // memcard_reload_bound; a dirty slot flushed before that would replace the file with the
        // card in memory.
        s_cards.slots[slot].path = paths[slot];
    }
    return result;
}

int memcard_rebind_path(int slot, const char* path) {
    if (!valid_slot(slot) || s_cards.replay) return -1;
    Slot& s = s_cards.slots[slot];
    if (!path || !*path) {
        s.path.clear();
        s.present = false;
        s.dirty = false;
        return 0;
    }
    if (std::strlen(path) > MEMCARD_PATH_MAX) {
        std::fprintf(stderr, "[memcard] card %d: path longer than %u characters, binding kept: %s\n", slot + 1,
                     MEMCARD_PATH_MAX, path);
        return -1;
    }
    s.path = path;
    const size_t sep = s.path.find_last_of('/');
    if (sep != std::string::npos && sep > 0) memcard_ensure_dir(s.path.substr(0, sep).c_str());
    return 0;
}

int memcard_reload_bound(void) {
    if (s_cards.replay) return 0;
    for (int slot = 0; slot < 2; ++slot) {
        Slot& s = s_cards.slots[slot];
        // The file wins over memory here: unsaved changes are dropped. A file that opens but is
        // too short also takes this branch, with present false. The path is kept in either
        // outcome.
        if (!s.path.empty() && load_from_path(slot)) {
            s.dirty = false;
            continue;
        }
        s.trailer.clear();
        s.trailer_bad = s.trailer_unsynced = false;
        s.present = s.dirty = false;
    }
    return 0;
}

int memcard_debug_info(int slot, const char** path, uint8_t* first_two, int* present, int* dirty) {
    if (!valid_slot(slot)) return -1;
    const Slot& s = s_cards.slots[slot];
    if (path) *path = s.path.c_str();
    if (first_two) {
        first_two[0] = s.image[0];
        first_two[1] = s.image[1];
    }
    if (present) *present = s.present;
    if (dirty) *dirty = s.dirty;
    return 0;
}

uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t size, uint8_t* out) {
    if (!valid_slot(slot) || !s_cards.slots[slot].present || offset >= MEMCARD_IMAGE_BYTES || size == 0 || !out)
        return 0;
    // Subtracting first avoids the overflow that offset + size could have. At offset 131,000 with
    // size 200, 72 bytes are left, so n is 72.
    const uint32_t n = size < MEMCARD_IMAGE_BYTES - offset ? size : MEMCARD_IMAGE_BYTES - offset;
    std::memcpy(out, s_cards.slots[slot].image + offset, n);
    return n;
}

} // extern "C"
