#include "app/disc/disc_choice.h"

#include <new>

#include "devices/disc/cue_sheet.h"

namespace psx::app {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<DiscChoice> s_admitted;

DiscKind kind_of(const VAVAdadizV4::DiscPathResolution& where) {
    if (where.mount.empty()) return DiscKind::None;
    if (VAVAdadizV4::path_has_extension_ci(where.mount, ".chd")) return DiscKind::Chd;
    if (where.is_cue) return DiscKind::Cue;
    return DiscKind::SingleFile;
}

} // namespace

std::shared_ptr<DiscChoice> resolve_disc_choice(const fs::path& chosen, const DiscCheck& check,
                                                const VAVAdadizV4::DiscPathResolution* resolved) {
    auto c = std::make_shared<DiscChoice>();
    c->chosen = chosen;
    c->expected_serial = check.expected_serial;
    c->where = resolved ? *resolved : VAVAdadizV4::resolve_disc_path(chosen);
    c->kind = kind_of(c->where);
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
    return c;
}

const std::shared_ptr<DiscChoice>& admitted_disc_choice() { return s_admitted; }

void set_admitted_disc_choice(std::shared_ptr<DiscChoice> choice) { s_admitted = std::move(choice); }

DiscChoice* admitted_disc_choice_for(const fs::path& mount) {
    if (!s_admitted || mount.empty()) return nullptr;
    return s_admitted->where.mount.lexically_normal() == mount.lexically_normal() ? s_admitted.get() : nullptr;
}

} // namespace psx::app
