#include "app/disc/disc_choice.h"

#include <mutex>
#include <new>
#include <system_error>

#include "devices/disc/cue_sheet.h"

namespace psx::app {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<DiscChoice> s_admitted;

// A file as it was when the value was made: its size and time of last change.
struct FileStamp {
    bool present = false;
    uintmax_t size = 0;
    fs::file_time_type time{};
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& p) {
    FileStamp s;
    if (p.empty()) return s;
    std::error_code ec;
    s.size = fs::file_size(p, ec);
    if (ec) return {};
    s.time = fs::last_write_time(p, ec);
    if (ec) return {};
    s.present = true;
    return s;
}

// The last value made, what it was asked with and its files at the time.
struct Kept {
    std::shared_ptr<DiscChoice> value;
    fs::path chosen;
    DiscCheck check;
    FileStamp mount, data;
};
std::mutex s_kept_lock;
Kept s_kept;

fs::path same_form(const fs::path& p) { return VAVAdadizV4::absolute_or_self(p).lexically_normal(); }

bool same_check(const DiscCheck& a, const DiscCheck& b) {
    return a.expected_serial == b.expected_serial && a.compare_crc == b.compare_crc && a.compute_crc == b.compute_crc &&
           (!a.compare_crc || a.expected_crc32 == b.expected_crc32);
}

DiscKind kind_of(const VAVAdadizV4::DiscPathResolution& where) {
    if (where.mount.empty()) return DiscKind::None;
    if (VAVAdadizV4::path_has_extension_ci(where.mount, ".chd")) return DiscKind::Chd;
    if (where.is_cue) return DiscKind::Cue;
    return DiscKind::SingleFile;
}

} // namespace

std::shared_ptr<DiscChoice> resolve_disc_choice(const fs::path& chosen, const DiscCheck& check,
                                                const VAVAdadizV4::DiscPathResolution* resolved) {
    std::lock_guard<std::mutex> one_at_a_time(s_kept_lock);
    const Kept& k = s_kept;
    // A value whose reader the drive took, or whose files changed since, is made anew.
    if (k.value && k.value->reader && same_check(k.check, check) && k.chosen == same_form(chosen) &&
        k.mount == stamp_of(k.value->where.mount) && k.data == stamp_of(k.value->where.data_file))
        return k.value;
    auto c = std::make_shared<DiscChoice>();
    c->chosen = chosen;
    c->expected_serial = check.expected_serial;
    c->where = resolved ? *resolved : VAVAdadizV4::resolve_disc_path(chosen);
    c->kind = kind_of(c->where);
    // Stamped before the open, so a change made while it reads is seen next time.
    const FileStamp mount = stamp_of(c->where.mount), data = stamp_of(c->where.data_file);
    c->reader.reset(new (std::nothrow) PS1::ISOReader);
    if (!c->reader) {
        c->identity = VAVAdadizV4::identify_disc(chosen, check.expected_serial, check.expected_crc32,
                                                 check.compare_crc, check.compute_crc, nullptr);
        return c;
    }
    try {
        // The sheet resolution read is the one at the mount path only when the mount is
        // the sheet chosen.
        const bool own_sheet = c->where.sheet && c->where.mount == c->where.requested;
        c->reader->Open(c->where.mount.string(), own_sheet ? c->where.sheet.get() : nullptr);
    } catch (const std::exception&) {
        c->reader->Close(); // identified below as an image that did not open
    }
    c->identity = VAVAdadizV4::identify_opened_disc(c->where, *c->reader, check.expected_serial, check.expected_crc32,
                                                    check.compare_crc, check.compute_crc, nullptr);
    if (!c->reader->IsOpen()) c->reader.reset();
    s_kept = Kept{c, same_form(chosen), check, mount, data};
    return c;
}

const std::shared_ptr<DiscChoice>& admitted_disc_choice() { return s_admitted; }

void set_admitted_disc_choice(std::shared_ptr<DiscChoice> choice) { s_admitted = std::move(choice); }

DiscChoice* admitted_disc_choice_for(const fs::path& mount) {
    if (!s_admitted || mount.empty()) return nullptr;
    return s_admitted->where.mount.lexically_normal() == mount.lexically_normal() ? s_admitted.get() : nullptr;
}

} // namespace psx::app
