#pragma once
// Shadow files of one record, as the request functions that keep a single answer in the cache
// read and write them, with the reports of their failures. `prefix` begins each report (for
// example "ADEMSGTEXT: LSF "); the reports end with the shadow file's path.

#include <cstdint>
#include <string>

namespace merl::request {

// Reads the first record of the shadow file into buffer (room *length; on return the record's
// length): the record reader's code (0; 130 too long; 260 an empty file; 133), or 707 after the
// report "FOPEN (READ) FAIL FOR %s.", "FREAD, BAD RECORD FROM %s." or "FREAD, BAD DATA FROM %s.".
std::uint16_t readShadowFileRecord(const std::string& prefix, const std::string& path, void* buffer,
                                   std::uint16_t* length);

// Writes the record as the whole shadow file: 0; 133 from the record writer; 707 after the
// report "FOPEN (WRITE) FAIL FOR %s.", "FWRITE ERROR, <what> RECORD TO %s." or
// "FWRITE ERROR, <what> <data> TO %s." (`what` for example "(MESSAGE)", `data` "TEXT").
std::uint16_t writeShadowFileRecord(const std::string& prefix, const char* what, const char* data,
                                    const std::string& path, const void* record,
                                    std::uint16_t length);

}  // namespace merl::request
