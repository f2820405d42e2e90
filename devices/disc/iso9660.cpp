// ISO9660 lookup on an open reader: the root and the folders directly in it,
// by name, without the path table.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "machine/memory/le_bytes.h"

namespace PS1 {
namespace {

constexpr uint32_t kSector = cd::kUserDataBytes;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

uint32_t ISOReader::Read733(const uint8_t* p) { return psx::le::get32(p); } // the little-endian half

bool ISOReader::ParseDirectoryRecord(const uint8_t* rec, ISOFileEntry* entry) {
    if (!rec || !entry) return false;
    // Nothing past the length byte is read before the length vouches for it,
    // and the identifier must lie inside the record.
    const uint32_t len = rec[0];
    if (len <= 32) return false;
    const uint32_t id_len = rec[32];
    // The name starts at byte 33, so even a one-character name needs a record of 34 bytes.
    if (id_len == 0 || 33 + id_len > len) return false;
    entry->lba = Read733(rec + 2);
    entry->size = Read733(rec + 10);
    entry->directory = (rec[25] & 0x02) != 0;
    const char* id = reinterpret_cast<const char*>(rec + 33);
    if (id_len == 1 && id[0] == 0x00)
        entry->name = ".";
    else if (id_len == 1 && id[0] == 0x01)
        entry->name = "..";
    else {
        // The version suffix is cut off: SYSTEM.CNF;1 is stored as SYSTEM.CNF, and lookups must
        // leave it out too.
        const void* semi = std::memchr(id, ';', id_len);
        entry->name.assign(id, semi ? static_cast<const char*>(semi) - id : id_len);
    }
    return true;
}

// One unreadable sector empties the whole list, so callers cannot tell a bad directory from an
// empty one.
std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
    std::vector<ISOFileEntry> out;
    if (size == 0 || lba == 0 || !open_) return out;
    // The extent size comes from the disc unchecked.
    size = std::min(size, kMaxDirectoryBytes);
    // Rounds up to whole sectors: a size of 2049 reads two.
    const uint32_t sectors = (size + kSector - 1) / kSector;
    std::vector<uint8_t> buf(size_t(sectors) * kSector, 0);
    for (uint32_t i = 0; i < sectors; ++i) {
        if (uint64_t(lba) + i > UINT32_MAX || !ReadSector(lba + i, buf.data() + size_t(i) * kSector)) return {};
    }
    size_t e = 0;
    while (e < size) {
        const uint32_t k = buf[e];
        // Records do not cross sectors, so a zero length is padding: at offset 2000 the walk jumps
        // to 2048. A zero at the very start of a sector ends the list.
        if (k == 0) {
            if (e % kSector == 0) break;
            e = (e / kSector + 1) * kSector;
            continue;
        }
        const size_t at = e;
        // The offset moves on before parsing, so a refused record is skipped and the loop still
        // advances.
        e += k;
        // The bound is the buffer, not size, so the last record may run past the stated size
        // within its sector.
        if (e > buf.size()) break;
        ISOFileEntry entry;
        if (!ParseDirectoryRecord(buf.data() + at, &entry)) continue;
        if (entry.name == "." || entry.name == "..") continue;
        out.push_back(std::move(entry));
    }
    return out;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string& directory) {
    if (!open_) return {};
    if (directory.empty()) return ListFilesByLBA(root_lba_, root_size_);
    const std::string want = upper(directory);
    for (const ISOFileEntry& e : ListFilesByLBA(root_lba_, root_size_)) {
        // A folder recorded with size 0 is still read for one sector, as ListFilesByLBA returns
        // nothing for zero.
        if (e.directory && upper(e.name) == want) return ListFilesByLBA(e.lba, e.size ? e.size : kSector);
    }
    return {};
}

bool ISOReader::FindFile(const std::string& path, ISOFileEntry* entry) {
    if (!open_ || !entry) return false;
    // Splits once, at the first slash or, without one, the first backslash. So one folder level is
    // followed: A/B/C looks for an entry called B/C in A. A leading separator leaves dir empty,
    // which means the root.
    size_t p = path.find('/');
    if (p == std::string::npos) p = path.find('\\');
    std::string dir, name;
    if (p == std::string::npos) {
        name = path;
    } else {
        dir = path.substr(0, p);
        name = path.substr(p + 1);
    }
    const std::string want = upper(name);
    for (const ISOFileEntry& e : ListFiles(dir)) {
        if (upper(e.name) == want) {
            *entry = e;
            return true;
        }
    }
    return false;
}

// Stops at length, at the file's end or at the first sector that fails, and returns the bytes
// copied so far. A 3000-byte file takes 2048, then 952.
uint64_t ISOReader::ReadFile(const std::string& path, uint8_t* buffer, uint64_t length) {
    ISOFileEntry entry;
    if (!buffer || !FindFile(path, &entry)) return 0;
    const uint64_t n = std::min<uint64_t>(length, entry.size);
    uint64_t copied = 0;
    // Whole sectors land here first, so the last one cannot write past the caller's length.
    uint8_t sector[kSector];
    for (uint64_t i = 0; copied < n; ++i) {
        if (uint64_t(entry.lba) + i > UINT32_MAX || !ReadSector(uint32_t(entry.lba + i), sector)) break;
        const uint64_t take = std::min<uint64_t>(kSector, n - copied);
        std::memcpy(buffer + copied, sector, take);
        copied += take;
    }
    return copied;
}

// Zero means either a missing file or an empty one.
uint32_t ISOReader::GetFileSize(const std::string& path) {
    ISOFileEntry entry;
    return FindFile(path, &entry) ? entry.size : 0;
}

} // namespace PS1
