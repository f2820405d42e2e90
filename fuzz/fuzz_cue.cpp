// Cue sheets: the parser, the LBA layout and reads over the laid-out tracks.
#include <cstring>
#include <vector>

#include "devices/disc/cue_sheet.h"
#include "devices/disc/iso_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser writes the track files once per process; later inputs replace only
    // the sheet.
    static const bool files = [] {
        // Track files a sheet may name: raw with sync, cooked, and a short one.
        std::vector<uint8_t> raw(2352 * 8, 0x11);
        static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        for (size_t s = 0; s < 8; ++s) std::memcpy(&raw[s * 2352], sync, 12);
        fuzz::put("a.bin", raw.data(), raw.size());
        std::vector<uint8_t> cooked(2048 * 5, 0x22);
        fuzz::put("b.iso", cooked.data(), cooked.size());
        // 100 bytes is less than one 2048-byte sector, so a read here can meet the end of the file
        // mid-sector.
        fuzz::put("c.bin", cooked.data(), 100);
        return true;
    }();
    (void)files;
    // Written beside the track files, so a sheet can name them by relative path.
    const std::string cue = fuzz::put("sheet.cue", data, size);
    VAVAdadizV4::CueSheet sheet = VAVAdadizV4::parse_cue_sheet(cue);
    (void)sheet.usable();
    (void)sheet.data_file_index();
    bool raw = false;
    (void)PS1::ISOReader::FirstFileIsRaw(cue, &raw);

    PS1::ISOReader r;
    if (!r.Open(cue)) return 0;
    uint8_t buf[2352];
    bool valid = false;
    const uint32_t n = r.GetSectorCount();
    // For n = 20 the probes are 0, 1, 16, 10, 19, 20, 21 and the largest LBA, covering both sides
    // of the end.
    const uint32_t probes[] = {0, 1, 16, n / 2, n ? n - 1 : 0, n, n + 1, 0xFFFFFFFFu};
    for (uint32_t lba : probes) {
        (void)r.ReadSector(lba, buf);
        (void)r.ReadRawSector(lba, buf);
        (void)r.ReadSubChannelQ(lba, buf, &valid);
    }
    // With 2 tracks t runs from 0 to 3, so numbers outside 1 to 2 are queried as well.
    for (int t = 0; t <= r.TrackCount() + 1; ++t) {
        (void)r.TrackStartLBA(t);
        (void)r.TrackPregapLBA(t);
        (void)r.SpanForLBA(r.TrackStartLBA(t));
    }
    return 0;
}
