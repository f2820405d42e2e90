// What preparation shares with the queries and the status text: the status records and the
// blob store of a pack being built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modrt/resident/resident_pack.h"

namespace VAVAdadizV4::resident {

// One per title and format ever prepared, in creation order.
struct Record {
    std::string title, format, state, error, path;
    std::unique_ptr<PSXResidentPack> pack;
    double ms = 0.0;
};

const std::vector<Record>& status_records();

// The index of the blob holding these bytes, stored once by digest; a given buffer is taken
// over when stored. Throws "pack size limit" past 2 GiB.
uint32_t add_blob(PSXResidentSink& sink, const uint8_t* data, uint32_t size, const Key* digest,
                  std::vector<uint8_t>* buffer);

} // namespace VAVAdadizV4::resident
