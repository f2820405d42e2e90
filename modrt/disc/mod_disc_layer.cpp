// What the drive reads once a plan is committed: data extents and CD-audio tracks appended
// behind the image, and every sector passed through the plan's guarded writes, overlays and
// derived patches. Everything here runs on the emulator thread.
#include <array>
#include <cstdio>
#include <cstring>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "devices/seams/mods.h"
#include "modrt/disc/mod_disc.h"
#include "modrt/plan/runtime_mods.h"

namespace VAVAdadizV4 {

namespace {

constexpr uint32_t kStored = 2336;  // a Mode 2 sector behind its sync and header
constexpr uint32_t kRaw = 2352;
constexpr uint32_t kUser = 2048;
// 100 minutes of 60 seconds at 75 sectors make 450000, less the 150 sectors that precede LBA 0:
// valid sectors are 0 to 449849.
constexpr uint32_t kDiscEnd = 449850; // sectors of the longest disc the drive can address
// Appended tracks are numbered from 2, so 98 of them end at 99, the highest track number a CD can
// carry.
constexpr uint32_t kMaxAudioTracks = 98;
constexpr int kMaxImageTracks = 98;

// The whole buffer as the caller read it, taken before the first change of a call, so that
// a guard failing late can hand the sector back untouched.
class SectorUndo {
  public:
    // Holds only the pointer, so the caller's buffer must outlive this object. Nothing is copied
    // until keep().
    SectorUndo(uint8_t* buf, uint32_t len) : buf_(buf), len_(len) {}
    void keep() {
        if (kept_) return;
        kept_ = true;
        // Sectors of up to 2352 bytes stay in the array, so the ordinary read allocates nothing.
        if (len_ <= small_.size())
            std::memcpy(small_.data(), buf_, len_);
        else
            large_.assign(buf_, buf_ + len_);
    }
    void restore() const {
        if (kept_) std::memcpy(buf_, len_ <= small_.size() ? small_.data() : large_.data(), len_);
    }

  private:
    uint8_t* buf_;
    uint32_t len_;
    bool kept_ = false;
    std::array<uint8_t, kRaw> small_;
    std::vector<uint8_t> large_;
};

// Copies the part of [from, from + n) that falls inside [base, base + len) into buf.
void copy_overlap(uint8_t* buf, uint64_t base, uint32_t len, uint64_t from, const uint8_t* bytes, size_t n,
                  SectorUndo& undo) {
    // Example with 2048-byte sectors: 1000 bytes aimed at 22000 overlap sector 10 (20480 to 22528)
    // in 528 bytes, which land at buf + 1520. Sector 11 then takes the other 472, from bytes +
    // 528.
    const uint64_t lo = std::max(base, from);
    const uint64_t hi = std::min(base + len, from + n);
    if (lo >= hi) return;
    undo.keep();
    std::memcpy(buf + (lo - base), bytes + (lo - from), size_t(hi - lo));
}

// A write whose replacement or a field reaches past its expected bytes is never applied:
// the span checked is the span written.
bool stays_in_span(const ModResolution::Write& w) {
    // A shorter replacement is allowed; the expected bytes behind it are checked but left as they
    // are.
    if (w.replace.size() > w.expected.size()) return false;
    // The offset is tested first so that the subtraction cannot wrap.
    for (const ModResolution::Write::Field& f : w.fields)
        if (f.offset > w.expected.size() || f.bytes.size() > w.expected.size() - f.offset) return false;
    return true;
}

// The numbers found are positions in the plan's writes or overlays, and callers check each against
// the list's size before using it.
const std::vector<uint64_t>* lookup(const std::map<uint32_t, std::vector<uint64_t>>& index, uint32_t sector) {
    // Most reads fall outside the indexed span: two comparisons spare the tree walk.
    if (index.empty() || sector < index.begin()->first || sector > index.rbegin()->first) return nullptr;
    const auto it = index.find(sector);
    return it == index.end() ? nullptr : &it->second;
}

// One pass; false when a guard failed (the plan is then rejected).
bool patch_pass(RuntimeMods& rt, uint32_t sector, bool raw, uint8_t* buf, uint32_t len, SectorUndo& undo) {
    const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
    // Derived patches are positioned in user-data bytes, 2048 to a sector, so they belong to the
    // user pass alone. They go in first: the guards below compare against the already derived
    // content.
    if (!raw)
        for (const RuntimeMods::DerivedDiscPatch& p : rt.derived_disc_patches)
            copy_overlap(buf, uint64_t(sector) * kUser, len, p.position, p.bytes.data(), p.bytes.size(), undo);

    // Byte 15 is the sector mode and bit 0x20 of byte 18 marks Form 2, so this picks Mode 2 Form 1
    // sectors, whose 2048 user bytes start at 24. It is decided here, before raw writes or
    // overlays can alter those header bytes.
    const bool second_pass = raw && len >= 24 + kUser && buf[15] == 2 && (buf[18] & 0x20) == 0;
    const std::vector<uint64_t>* writes = lookup(raw ? rt.raw_write_index : rt.user_write_index, sector);
    const std::vector<uint64_t>* overlays = lookup(raw ? rt.raw_overlay_index : rt.user_overlay_index, sector);
    if (writes || overlays) {
        // Plan addresses count bytes from the start of the image, with len as the sector size:
        // sector 100 at 2352 bytes covers 235200 up to, not including, 237552.
        const uint64_t base = uint64_t(sector) * len;
        if (writes) {
            // Both loops below use this one test, so the writes that are applied are exactly those
            // whose guards were compared. A write must lie wholly inside this sector to count.
            const auto counts = [&](const ModResolution::Write& w) {
                return w.target == target && w.address >= base && w.address + w.expected.size() <= base + len &&
                       stays_in_span(w);
            };
            // All guards are compared before any write is applied. In a single loop, a write could
            // change bytes that a later, overlapping guard still expects to find unchanged.
            for (uint64_t i : *writes) {
                if (i >= rt.plan.writes.size()) continue;
                const ModResolution::Write& w = rt.plan.writes[i];
                if (!counts(w)) continue;
                const size_t at = size_t(w.address - base);
                if (std::memcmp(buf + at, w.expected.data(), w.expected.size()) != 0) {
                    std::fprintf(stderr,
                                 "vavadadiz: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; "
                                 "disc overlay disabled)\n",
                                 rt.plan.fingerprint.c_str(), sector, at);
                    // The flag outlasts this call: patch_committed_disc_sector returns at once for
                    // later sectors while it is set.
                    rt.disc_plan_rejected = true;
                    return false;
                }
            }
            for (uint64_t i : *writes) {
                if (i >= rt.plan.writes.size()) continue;
                const ModResolution::Write& w = rt.plan.writes[i];
                if (!counts(w)) continue;
                const size_t at = size_t(w.address - base);
                undo.keep();
                // A write with fields changes only those pieces and its replace bytes are not
                // used; the guard has still covered the whole expected span.
                if (w.fields.empty())
                    std::memcpy(buf + at, w.replace.data(), w.replace.size());
                else
                    for (const ModResolution::Write::Field& f : w.fields)
                        std::memcpy(buf + at + f.offset, f.bytes.data(), f.bytes.size());
            }
        }
        // Overlays carry no guard and come after the writes, so they win where both touch a byte.
        // Unlike a write, an overlay may span several sectors, each read taking its own part.
        if (overlays)
            for (uint64_t j : *overlays) {
                if (j >= rt.plan.overlays.size()) continue;
                const ModResolution::Overlay& o = rt.plan.overlays[j];
                if (o.target != target) continue;
                copy_overlap(buf, base, len, o.offset, o.data.data(), o.data.size(), undo);
            }
    }
    // The nested call has raw false, so it cannot recurse again. It shares the undo copy: a guard
    // that fails in the user data also takes back the raw changes made above.
    if (second_pass && !rt.disc_plan_rejected) return patch_pass(rt, sector, false, buf + 24, kUser, undo);
    return true;
}

bool open_plan_image(const RuntimeMods& rt, PS1::ISOReader& reader) {
    const std::string path = plan_disc_image(rt);
    return !path.empty() && reader.Open(path);
}

// The resource of the activating plugin, or null.
const ModResolution::Resource* plugin_resource(const RuntimeMods& rt, const char* id) {
    // Resources can be reached only while a current plugin is set, and only those of its own
    // package and feature.
    if (!id || !*id || !rt.initialised || !rt.plan.ok || !rt.current_plugin) return nullptr;
    for (const ModResolution::Resource& r : rt.plan.resources)
        if (r.package_id == rt.current_plugin->package_id && r.feature_id == rt.current_plugin->feature_id &&
            r.resource_id == id && r.data)
            return &r;
    return nullptr;
}

// Written as a subtraction because offset + bytes could wrap in 64 bits. With 4672 bytes, a slice
// of 2336 fits at offset 2336 but not at 2337.
bool slice_fits(const ModResolution::Resource& r, uint64_t offset, uint64_t bytes) {
    const uint64_t size = r.data->size();
    return offset <= size && bytes <= size - offset;
}

// A null data pointer means the track's samples come from the image, starting at source_start.
// Otherwise data must stay valid as long as the track is listed, since only the pointer is kept.
int append_audio_track(uint32_t count, uint32_t source_start, const uint8_t* data, uint32_t* out_start) {
    if (out_start) *out_start = 0;
    RuntimeMods& rt = runtime_mods();
    if (count == 0 || !rt.activating || rt.audio_tracks.size() >= kMaxAudioTracks) return 0;
    const uint32_t start = rt.audio_tracks.empty() ? 150 : rt.audio_tracks.back().start + rt.audio_tracks.back().count;
    // The end must itself stay below the limit, because it is reported as the start of track 0. A
    // first track at 150 can thus hold at most 449699 sectors.
    if (uint64_t(start) + count >= kDiscEnd) return 0;
    rt.audio_tracks.push_back({start, count, source_start, data});
    if (out_start) *out_start = start;
    return 1;
}

// One requested track of psx_mod_append_cdda_tracks; false refuses the whole call.
bool append_requested(const DOZIzeCddaTrack& want, uint32_t& start, uint32_t& count) {
    RuntimeMods& rt = runtime_mods();
    if (want.resource) {
        // A resource track states its own length and names no source track. An image track is the
        // reverse: its length comes from the image, so offset and sectors must be zero.
        if (want.source_track != 0 || want.sectors == 0) return false;
        const ModResolution::Resource* r = plugin_resource(rt, want.resource);
        if (!r || !slice_fits(*r, want.offset, uint64_t(want.sectors) * kRaw)) return false;
        if (!append_audio_track(want.sectors, 0, r->data->data() + want.offset, &start)) return false;
        count = want.sectors;
        return true;
    }
    if (want.offset != 0 || want.sectors != 0) return false;
    PS1::ISOReader reader;
    if (!open_plan_image(rt, reader)) return false;
    const int t = int(want.source_track);
    if (want.source_track == 0 || t > reader.TrackCount() || !reader.TrackIsAudio(t)) return false;
    const uint32_t first = reader.TrackStartLBA(t);
    // A track ends where the pregap of the next one begins, and the last ends with the image. If
    // track 2 starts at 20000 and the pregap of track 3 at 29850, 9850 sectors are taken.
    const uint32_t end = t < reader.TrackCount() ? reader.TrackPregapLBA(t + 1) : reader.GetSectorCount();
    if (end <= first) return false;
    // Only sector numbers are recorded, so the reader may close when this function returns.
    if (!append_audio_track(end - first, first, nullptr, &start)) return false;
    count = end - first;
    return true;
}

} // namespace

// The pointer leads into rt.extents and does not survive a later append.
const RuntimeMods::DiscExtent* find_disc_extent(const RuntimeMods& rt, uint32_t sector) {
    for (const RuntimeMods::DiscExtent& e : rt.extents)
        if (sector >= e.start && sector - e.start < e.count) return &e;
    return nullptr;
}

std::string plan_disc_image(const RuntimeMods& rt) {
    return rt.effective_disc_path.empty() ? rt.measured_disc_path : rt.effective_disc_path.string();
}

// Does not look at disc_patches_enabled; mod_runtime_patch_disc_sector adds that check. A rejected
// plan leaves the buffer as it came in.
void patch_committed_disc_sector(uint32_t sector, bool raw, uint8_t* buf, uint32_t len) {
    RuntimeMods& rt = runtime_mods();
    if (!rt.initialised || len == 0 || !buf || rt.disc_plan_rejected) return;
    SectorUndo undo(buf, len);
    if (!patch_pass(rt, sector, raw, buf, len, undo)) undo.restore();
}

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

// Until this is called, the mod_runtime functions below act as if no extents or tracks had been
// appended.
void mod_runtime_enable_disc_patches(void) { runtime_mods().disc_patches_enabled = true; }

// On success *data points at the resource's own bytes; the caller gets no copy. On failure both
// outputs that were given are cleared.
int psx_mod_current_resource_bytes(const char* resource_id, const uint8_t** data, uint64_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!data || !size) return 0;
    const ModResolution::Resource* r = plugin_resource(runtime_mods(), resource_id);
    if (!r) return 0;
    *data = r->data->data();
    *size = r->data->size();
    return 1;
}

int psx_mod_append_disc_extent(const char* resource_id, uint64_t offset, uint32_t sectors, uint32_t* start) {
    if (start) *start = 0;
    RuntimeMods& rt = runtime_mods();
    if (!start || sectors == 0 || !rt.activating) return 0;
    const ModResolution::Resource* r = plugin_resource(rt, resource_id);
    if (!r || !slice_fits(*r, offset, uint64_t(sectors) * kStored)) return 0;
    uint32_t base = rt.next_extent_sector;
    // The first extent fixes the base at the end of the image; later ones follow the previous
    // extent. With an image of 300000 sectors, appending 100 gives 300000 and the next call gets
    // 300100.
    if (rt.extents.empty()) {
        PS1::ISOReader reader;
        if (!open_plan_image(rt, reader) || reader.TrackCount() > kMaxImageTracks) return 0;
        base = reader.GetSectorCount();
        if (base == 0) return 0;
    }
    const uint32_t first = rt.extents.empty() ? base : rt.extents.back().start + rt.extents.back().count;
    if (uint64_t(first) + sectors > kDiscEnd) return 0;
    const uint8_t* data = r->data->data() + offset;
    // A stored sector opens with its 4-byte subheader given twice. One sector whose copies differ
    // refuses the whole call, before anything is recorded.
    for (uint32_t k = 0; k < sectors; ++k) {
        const uint8_t* sub = data + size_t(k) * kStored;
        if (std::memcmp(sub, sub + 4, 4) != 0) return 0;
    }
    rt.extents.push_back({first, sectors, data});
    // Despite its name, this stays at the first extent's start however many follow, and zero means
    // that there are none.
    rt.next_extent_sector = base;
    *start = first;
    return 1;
}

int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buf, int len) {
    const RuntimeMods& rt = runtime_mods();
    if (!buf || len < (raw ? int(kRaw) : int(kUser)) || !rt.disc_patches_enabled || rt.extents.empty() ||
        rt.next_extent_sector == 0)
        return 0;
    const RuntimeMods::DiscExtent* e = find_disc_extent(rt, lba);
    if (!e) return 0;
    // No sector data was copied on append, so this reads straight from the resource's memory.
    const uint8_t* stored = e->data + size_t(lba - e->start) * kStored;
    if (!raw) {
        // Skips the 8 subheader bytes; the 2048 user bytes follow them.
        std::memcpy(buf, stored + 8, kUser);
        return 1;
    }
    PS1::cd::build_mode2_header(lba, buf);
    // The 16 bytes of sync and header plus 2336 stored bytes fill the 2352-byte sector.
    std::memcpy(buf + 16, stored, kStored);
    return 1;
}

uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors) {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.disc_patches_enabled || rt.extents.empty() || rt.next_extent_sector == 0) return image_sectors;
    return std::max(image_sectors, rt.extents.back().start + rt.extents.back().count);
}

uint32_t mod_runtime_disc_extent_start(void) {
    const RuntimeMods& rt = runtime_mods();
    return rt.disc_patches_enabled && !rt.extents.empty() ? rt.next_extent_sector : 0;
}

int psx_mod_append_cdda_tracks(const DOZIzeCddaTrack* tracks, uint32_t count, uint32_t* starts, uint32_t* counts) {
    // The outputs are not cleared here, since a count outside the limit cannot be trusted as their
    // length.
    if (count == 0 || count > kMaxAudioTracks || !starts || !counts) return 0;
    std::memset(starts, 0, sizeof(uint32_t) * count);
    std::memset(counts, 0, sizeof(uint32_t) * count);
    RuntimeMods& rt = runtime_mods();
    if (!tracks || !rt.activating || rt.audio_tracks.size() + count > kMaxAudioTracks) return 0;
    const size_t before = rt.audio_tracks.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (!append_requested(tracks[i], starts[i], counts[i])) {
            // All or nothing: tracks added earlier in this call are dropped again and their
            // reported starts and counts cleared.
            rt.audio_tracks.resize(before);
            std::memset(starts, 0, sizeof(uint32_t) * count);
            std::memset(counts, 0, sizeof(uint32_t) * count);
            return 0;
        }
    }
    return 1;
}

int mod_runtime_cdda_track_count(void) {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.disc_patches_enabled || rt.audio_tracks.empty()) return 0;
    // Track 1 is counted ahead of the appended tracks.
    return int(1 + rt.audio_tracks.size());
}

uint32_t mod_runtime_cdda_track_start(int track) {
    const RuntimeMods& rt = runtime_mods();
    if (!rt.disc_patches_enabled || rt.audio_tracks.empty()) return 0;
    // Track 0 asks for the end of the last track: a single track at 150 with 1000 sectors gives
    // 1150. Track 2 is the first appended one, and track 1 yields 0.
    if (track == 0) return rt.audio_tracks.back().start + rt.audio_tracks.back().count;
    if (track < 2 || size_t(track) > rt.audio_tracks.size() + 1) return 0;
    return rt.audio_tracks[size_t(track) - 2].start;
}

// Returns 1 with the samples in buf, 2 when the caller must read sector *source_lba of the image
// itself, and 0 when no appended track holds lba. For a track at 150 taken from 20000, lba 160
// gives 20010.
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buf, int len, uint32_t* source_lba) {
    const RuntimeMods& rt = runtime_mods();
    if (!buf || !source_lba || len < int(kRaw) || !rt.disc_patches_enabled || rt.audio_tracks.empty()) return 0;
    for (const RuntimeMods::AudioTrack& t : rt.audio_tracks) {
        if (lba < t.start || lba - t.start >= t.count) continue;
        if (t.data) {
            std::memcpy(buf, t.data + size_t(lba - t.start) * kRaw, kRaw);
            return 1;
        }
        *source_lba = lba - t.start + t.source_start;
        return 2;
    }
    return 0;
}

void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buf, int len) {
    // A negative len must stop here, as the cast below would turn it into a huge length.
    if (!runtime_mods().disc_patches_enabled || len <= 0) return;
    patch_committed_disc_sector(lba, raw != 0, buf, uint32_t(len));
}

} // extern "C"
