// CHD images: header, map, metadata and hunk decoding, and the disc reader
// over them.
#include <vector>

#include "devices/chd/chd_file.h"
#include "devices/disc/iso_reader.h"
#include "fuzz_common.h"

using namespace vdz::chd;

// The CHD calls and the disc reader each open the image independently, so the reader runs even
// when chd_open refuses it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::put("image.chd", data, size);

    chd_file* f = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &f) == CHDERR_NONE) {
        const chd_header* h = chd_get_header(f);
        char meta[256];
        uint32_t len = 0;
        for (uint32_t i = 0; i < 4; ++i)
            (void)chd_get_metadata(f, CDROM_TRACK_METADATA2_TAG, i, meta, sizeof meta, &len, nullptr, nullptr);
        // chd_read fills a whole hunk, so the buffer takes its size from the image's header.
        std::vector<uint8_t> hunk(h->hunkbytes);
        // The cap bounds the time spent when a header claims a huge hunk count.
        for (uint32_t i = 0; i < h->totalhunks && i < 64; ++i) (void)chd_read(f, i, hunk.data());
        chd_close(f);
    }

    PS1::ISOReader r;
    if (!r.Open(path)) return 0;
    uint8_t buf[2352];
    bool valid = false;
    const uint32_t n = r.GetSectorCount();
    for (uint32_t lba = 0; lba < n && lba < 48; ++lba) (void)r.ReadRawSector(lba, buf);
    // For n = 10 this probes 5, 9, 10 and the largest LBA; the guard stops n - 1 wrapping at 0.
    for (uint32_t lba : {n / 2, n ? n - 1 : 0, n, 0xFFFFFFFFu}) {
        (void)r.ReadSector(lba, buf);
        (void)r.ReadSubChannelQ(lba, buf, &valid);
    }
    (void)r.ListFiles("");
    return 0;
}
