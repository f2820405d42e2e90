// The mod section of machine states: a sorted registry of providers and guards, the
// section built from the active providers and checked whole before any record is handed
// back, the layout cookie that keeps states of one mod set from loading under another,
// and the observers of a load.
#include "modrt/hooks/mod_snapshots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/pst_writer.h"
#include "modrt/plan/runtime_mods.h"
#include "netplay/netplay_profile.h"

namespace VAVAdadizV4 {
namespace {

constexpr size_t kMaxEntries = 64;
// Matching a cookie tries every subset of the versioned guards, so 8 of them cap the search at 256
// hashes.
constexpr size_t kMaxVersionedGuards = 8;
constexpr size_t kMaxName = 96;
// Four little-endian words: magic, format 1, record count and a zero.
constexpr size_t kHeader = 16;
// Three little-endian words: version, name length and payload length. The name, without a
// terminator, and then the payload follow.
constexpr size_t kRecordHeader = 12;
// Capture and parsing share this limit of 16 MB, so a section that was built can also be read
// back.
constexpr uint64_t kMaxSection = 0x1000000;
constexpr uint32_t kMagic = 0x504E534Du; // "MSNP"

// One of three kinds. A provider has a version and the size, capture, validate and restore
// callbacks; a versioned guard has a version and validate; a plain guard has version 0 and at most
// a ready callback.
struct Entry {
    char name[kMaxName + 1] = {};
    uint32_t version = 0;
    uint32_t (*size)(void) = nullptr;
    int (*capture)(uint8_t*, uint32_t) = nullptr;
    int (*validate)(const uint8_t*, uint32_t) = nullptr;
    int (*restore)(const uint8_t*, uint32_t) = nullptr;
    int (*ready)(void) = nullptr;
    bool provider = false;
};

struct Observer {
    char name[kMaxName + 1] = {};
    PsxModSnapshotLoaded callback = nullptr;
};

// Entries stay sorted by name with no duplicates; section order, cookie order and guard bit
// numbers all follow from that. Observers are a separate list in registration order.
struct Registry {
    Entry entries[kMaxEntries];
    size_t count = 0;
    size_t versioned_guards = 0;
    Observer observers[kMaxEntries];
    size_t observer_count = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Registration copies names with strcpy into buffers of kMaxName + 1 bytes, so the length limit
// here is what keeps those copies in bounds.
bool good_name(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    if (n > kMaxName || name[0] == '.' || name[n - 1] == '.') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')) return false;
    }
    return true;
}

bool active(const Entry& e) { return mod_runtime_snapshot_package_active(e.name) != 0; }

// Inserts at the sorted place; false when full or the name is taken.
bool insert(const Entry& e) {
    Registry& r = registry();
    if (r.count >= kMaxEntries) return false;
    size_t at = 0;
    while (at < r.count) {
        const int order = std::strcmp(r.entries[at].name, e.name);
        if (order == 0) return false;
        // The first larger name marks the insertion place; with none, the entry goes at the end.
        if (order > 0) break;
        ++at;
    }
    // Moves from the top down so that no entry is overwritten before it is copied. Pointers to
    // entries past the insertion place then refer to other entries.
    for (size_t i = r.count; i > at; --i) r.entries[i] = r.entries[i - 1];
    r.entries[at] = e;
    ++r.count;
    return true;
}

// The active providers in registry order (into `list` when given); their number.
size_t active_registrations(const Entry** list) {
    const Registry& r = registry();
    size_t n = 0;
    for (size_t i = 0; i < r.count; ++i) {
        // Guards are left out: they are never captured and do not count towards the records a
        // section must have.
        if (!r.entries[i].provider || !active(r.entries[i])) continue;
        if (list) list[n] = &r.entries[i];
        ++n;
    }
    return n;
}

// Asks active entries only, guards included. An entry without a ready callback counts as ready,
// and so does an empty registry.
bool all_ready() {
    const Registry& r = registry();
    for (size_t i = 0; i < r.count; ++i)
        if (r.entries[i].ready && active(r.entries[i]) && r.entries[i].ready() == 0) return false;
    return true;
}

// Takes the running hash, so successive calls hash their data as one stream.
uint32_t fnv1a(uint32_t hash, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x01000193u;
    return hash;
}

// The cookie over the active providers and the versioned guards whose bit is in `mask`.
uint32_t cookie_with(uint32_t mask) {
    const Registry& r = registry();
    uint32_t hash = 0x811C9DC5u;
    bool any = false;
    uint32_t guard_bit = 0;
    for (size_t i = 0; i < r.count; ++i) {
        const Entry& e = r.entries[i];
        bool take = false;
        if (e.provider) {
            take = active(e);
        } else if (e.version != 0) {
            // Bit i belongs to the i-th versioned guard in name order. The bit counter advances
            // even when a guard is not taken, which keeps the numbering the same for every mask.
            take = (mask >> guard_bit) & 1u;
            ++guard_bit;
        }
        if (!take) continue;
        any = true;
        // The terminating zero is hashed too, so the end of a name cannot run into the version
        // bytes after it.
        hash = fnv1a(hash, e.name, std::strlen(e.name) + 1);
        // Spelled out low byte first so the cookie is the same on any host.
        const uint8_t v[4] = {uint8_t(e.version), uint8_t(e.version >> 8), uint8_t(e.version >> 16),
                              uint8_t(e.version >> 24)};
        hash = fnv1a(hash, v, 4);
    }
    if (!any) return 0;
    // 0 is kept for an empty selection, so a real hash of 0 is moved to 1.
    return hash <= 1 ? 1 : hash;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Borrows from both the registry and the section bytes, so it is valid only while neither changes.
struct Record {
    const Entry* entry;
    const uint8_t* payload;
    uint32_t size;
};

// Splits a section into its records; false when it does not parse for this registry.
bool parse_records(const uint8_t* section, size_t size, Record* records, size_t* count_out) {
    *count_out = 0;
    const size_t want = active_registrations(nullptr);
    if (!section || size < kHeader || size > kMaxSection) return false;
    const uint32_t count = le32(section + 8);
    // The count may exceed the number of active providers because a section may also carry records
    // of versioned guards. A section with no records is refused.
    if (le32(section) != kMagic || le32(section + 4) != 1 || le32(section + 12) != 0 || count < 1 ||
        count > kMaxEntries || count < want)
        return false;
    const Registry& r = registry();
    size_t pos = kHeader, providers = 0;
    const uint8_t* prev_name = nullptr;
    size_t prev_len = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // pos never passes size, so these subtractions cannot wrap; each length is checked against
        // what is left before pos moves over it.
        if (size - pos < kRecordHeader) return false;
        const uint32_t version = le32(section + pos), n = le32(section + pos + 4), p = le32(section + pos + 8);
        pos += kRecordHeader;
        if (n < 1 || n > kMaxName || n > size - pos) return false;
        const uint8_t* name = section + pos;
        const Entry* entry = nullptr;
        for (size_t i = 0; i < r.count && !entry; ++i)
            if (std::strlen(r.entries[i].name) == n && std::memcmp(r.entries[i].name, name, n) == 0)
                entry = &r.entries[i];
        // Names must be registered here with exactly the same version. Plain guards have version 0
        // and so can never own a record.
        if (!entry || entry->version == 0 || entry->version != version) return false;
        if (prev_name) {
            // Names must rise strictly, which also rules out duplicates. When one is a prefix of
            // the other the shorter comes first: "ab" then "abc" passes, the reverse fails.
            const int order = std::memcmp(prev_name, name, std::min<size_t>(prev_len, n));
            if (order > 0 || (order == 0 && prev_len >= n)) return false;
        }
        prev_name = name;
        prev_len = n;
        // Since names cannot repeat and inactive providers are refused, a final count equal to the
        // wanted one proves that each active provider has its record. Guard records need not be
        // active.
        if (entry->provider) {
            if (!active(*entry)) return false;
            ++providers;
        }
        pos += n;
        if (p > size - pos) return false;
        records[k] = {entry, section + pos, p};
        pos += p;
    }
    // Bytes left over after the last record also make the section invalid.
    if (pos != size || providers != want) return false;
    *count_out = count;
    return true;
}

} // namespace

void mod_snapshots_clear_for_tests() { registry() = Registry{}; }

} // namespace VAVAdadizV4

using namespace VAVAdadizV4;

extern "C" {

int mod_runtime_snapshot_package_active(const char* name) {
    if (!name) return 0;
    const RuntimeMods& rt = runtime_mods();
    if (!rt.initialised || !rt.plan.ok || rt.netplay_view_committed) return 0;
    // During netplay with a profile, only the profile's own plugin counts as active, whatever
    // packages the plan holds.
    const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
    if (profile && psx_mod_netplay_is_active())
        return profile->plugin_id && std::strcmp(profile->plugin_id, name) == 0 ? 1 : 0;
    for (const ModPackage* p : rt.plan.packages)
        if (p && p->id == name) return 1;
    return 0;
}

// The callbacks are copied, so the caller's struct may go away afterwards, but the functions must
// stay loaded. Returns 0 for a bad name, a missing required callback, version 0, a taken name or a
// full registry; ready may be null.
int psx_mod_register_snapshot_provider(const char* name, const DOZIzeSnapshotProvider* provider) {
    if (!good_name(name) || !provider || provider->version == 0 || !provider->size || !provider->capture ||
        !provider->validate || !provider->restore)
        return 0;
    Entry e;
    std::strcpy(e.name, name);
    e.version = provider->version;
    e.size = provider->size;
    e.capture = provider->capture;
    e.validate = provider->validate;
    e.restore = provider->restore;
    e.ready = provider->ready;
    e.provider = true;
    return insert(e) ? 1 : 0;
}

int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReady ready, uint32_t version,
                                    PsxModSnapshotValidate validate) {
    // Version and validate come together or not at all.
    if (!good_name(name) || (version != 0) != (validate != nullptr)) return 0;
    Registry& r = registry();
    if (version != 0 && r.versioned_guards >= kMaxVersionedGuards) return 0;
    Entry e;
    std::strcpy(e.name, name);
    e.version = version;
    e.validate = validate;
    e.ready = ready;
    if (!insert(e)) return 0;
    // Counted only after the insert succeeds, so a refused duplicate does not use up one of the
    // versioned places.
    if (version != 0) ++r.versioned_guards;
    return 1;
}

int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoaded callback) {
    Registry& r = registry();
    if (!good_name(name) || !callback || r.observer_count >= kMaxEntries) return 0;
    // Names are unique among observers only; a provider or guard may carry the same one.
    for (size_t i = 0; i < r.observer_count; ++i)
        if (std::strcmp(r.observers[i].name, name) == 0) return 0;
    Observer& o = r.observers[r.observer_count++];
    std::strcpy(o.name, name);
    o.callback = callback;
    return 1;
}

int psx_mod_snapshot_ready(void) { return all_ready() ? 1 : 0; }

// Mask 0 leaves the guards out, so the current cookie depends on active providers alone.
uint32_t psx_mod_snapshot_layout_cookie(void) { return cookie_with(0); }

int psx_mod_snapshot_layout_cookie_matches(uint32_t cookie) {
    const Registry& r = registry();
    if (r.count == 0) return cookie == 0 ? 1 : 0;
    // With two versioned guards this tries masks 0 to 3, accepting cookies made with either, both
    // or neither of them. Mask 0 yields 0 when no provider is active, so cookie 0 then matches.
    for (uint32_t mask = 0; mask < (1u << r.versioned_guards); ++mask)
        if (cookie_with(mask) == cookie) return 1;
    return 0;
}

// Returns 1 with a null buffer when there is nothing to save, and 0 on failure. Otherwise the
// caller receives a malloc buffer and has to free it.
int psx_mod_snapshot_capture(uint8_t** out_bytes, size_t* out_size) {
    if (!out_bytes || !out_size) return 0;
    *out_bytes = nullptr;
    *out_size = 0;
    if (registry().count == 0) return 1;
    if (!all_ready()) return 0;
    const Entry* providers[kMaxEntries];
    const size_t n = active_registrations(providers);
    if (n == 0) return 1;

    uint32_t sizes[kMaxEntries];
    uint64_t total = kHeader;
    for (size_t i = 0; i < n; ++i) {
        sizes[i] = providers[i]->size();
        total += kRecordHeader + std::strlen(providers[i]->name) + sizes[i];
        // Checked after each addition, so the 64-bit total cannot wrap. A lone provider "ab" with
        // 8 payload bytes gives 16 + 12 + 2 + 8 = 38.
        if (total > kMaxSection) return 0;
    }
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!buf) return 0;
    auto refuse = [&] {
        std::free(buf);
        return 0;
    };
    PstWriter w{buf, buf + total, 0};
    if (!pst_w_bytes(&w, "MSNP", 4) || !pst_w_i32(&w, 1) || !pst_w_i32(&w, int32_t(n)) || !pst_w_i32(&w, 0))
        return refuse();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = *providers[i];
        // The buffer was laid out from the first answer, so a provider whose size has changed
        // since then must not write into it.
        if (e.size() != sizes[i]) return refuse();
        const uint32_t name_len = uint32_t(std::strlen(e.name));
        if (!pst_w_i32(&w, int32_t(e.version)) || !pst_w_i32(&w, int32_t(name_len)) ||
            !pst_w_i32(&w, int32_t(sizes[i])) || !pst_w_bytes(&w, e.name, name_len))
            return refuse();
        // The provider writes straight into the buffer, bypassing the writer, so the cursor and
        // total are moved by hand below.
        if (uint64_t(w.end - w.cur) < sizes[i] || e.capture(w.cur, sizes[i]) == 0) return refuse();
        w.cur += sizes[i];
        w.total += sizes[i];
    }
    // The providers may have changed the registry's view while capturing.
    const Entry* again[kMaxEntries];
    if (w.total != total || active_registrations(again) != n) return refuse();
    for (size_t i = 0; i < n; ++i)
        if (again[i] != providers[i] || providers[i]->size() != sizes[i]) return refuse();
    // The finished section must pass the same checks a load would make before the caller gets it.
    if (!all_ready() || !psx_mod_snapshot_validate(buf, size_t(total))) return refuse();
    *out_bytes = buf;
    *out_size = size_t(total);
    return 1;
}

// The whole layout is parsed before any validator runs. Guard records are validated as well as
// provider records.
int psx_mod_snapshot_validate(const uint8_t* bytes, size_t size) {
    Record records[kMaxEntries];
    size_t count = 0;
    if (!parse_records(bytes, size, records, &count)) return 0;
    for (size_t i = 0; i < count; ++i)
        if (records[i].entry->validate(records[i].payload, records[i].size) == 0) return 0;
    return 1;
}

// Parses everything before the first restore, so no provider is touched by a section that does not
// parse. The validate callbacks are not run here. Guard records are skipped and providers restore
// in name order.
int psx_mod_snapshot_read(const uint8_t* bytes, size_t size) {
    Record records[kMaxEntries];
    size_t count = 0;
    if (!parse_records(bytes, size, records, &count)) return 0;
    int result = 1;
    for (size_t i = 0; i < count; ++i)
        if (records[i].entry->provider) result = records[i].entry->restore(records[i].payload, records[i].size);
    return result;
}

void psx_mod_snapshot_notify_loaded(const uint8_t* container, size_t size) {
    if (!container || size == 0) return;
    const Registry& r = registry();
    PsxModSnapshotLoaded called[kMaxEntries];
    size_t called_count = 0;
    for (size_t i = 0; i < r.observer_count; ++i) {
        const Observer& o = r.observers[i];
        // Activity is tested at load time, so an observer registered for an inactive package stays
        // silent.
        if (!mod_runtime_snapshot_package_active(o.name)) continue;
        bool seen = false;
        // A callback registered under several active names runs once per load. It is noted by
        // function pointer, not by name.
        for (size_t k = 0; k < called_count && !seen; ++k) seen = called[k] == o.callback;
        if (seen) continue;
        called[called_count++] = o.callback;
        o.callback(container, size);
    }
}

} // extern "C"
