#pragma once
// Shadow files of one record, as the request functions that keep a single answer in the cache
// read and write them, with the reports of their failures. Each report is a text whose "%s" is
// the shadow file's path and "%X" a code; the short forms build them from a `prefix` (for
// example "ADEMSGTEXT: LSF ").

#include <cstdint>
#include <string>

namespace merl::request {

// The reports of one function's shadow file.
struct ShadowFileTexts {
  std::string openRead;       // the file does not open for reading
  std::string badRecord;      // a record's length field not read or written whole
  std::string badData;        // its bytes not read whole
  std::string openWrite;      // the file does not open for writing
  std::string writeRecord;    // the length field not written whole
  std::string writeData;      // the bytes not written whole
  std::string badSize;        // a record of another size than the function's
  std::string setAttributes;  // the version attribute could not be set ("%X" its code)
};

// Reads the first record of the shadow file into buffer (room *length; on return the record's
// length): the record reader's code (0; 130 too long; 260 an empty file; 133), or 707 after the
// report openRead, badRecord or badData.
std::uint16_t readShadowFileRecord(const ShadowFileTexts& texts, const std::string& path,
                                   void* buffer, std::uint16_t* length);
// The same with the reports "FOPEN (READ) FAIL FOR %s.", "FREAD, BAD RECORD FROM %s." and
// "FREAD, BAD DATA FROM %s." after the prefix.
std::uint16_t readShadowFileRecord(const std::string& prefix, const std::string& path, void* buffer,
                                   std::uint16_t* length);

// Writes the record as the whole shadow file: 0; 133 from the record writer; 707 after the
// report openWrite, writeRecord or writeData.
std::uint16_t writeShadowFileRecord(const ShadowFileTexts& texts, const std::string& path,
                                    const void* record, std::uint16_t length);
// The same with the reports "FOPEN (WRITE) FAIL FOR %s.", "FWRITE ERROR, <what> RECORD TO %s."
// and "FWRITE ERROR, <what> <data> TO %s." after the prefix (`what` for example "(MESSAGE)",
// `data` "TEXT").
std::uint16_t writeShadowFileRecord(const std::string& prefix, const char* what, const char* data,
                                    const std::string& path, const void* record,
                                    std::uint16_t length);

// Gives the shadow file the cache's version attribute (".MERLCACHEVERSION" = "V3R6M0"); a
// failure is reported with setAttributes and does not count.
void markShadowFileVersion(const ShadowFileTexts& texts, const std::string& path);

}  // namespace merl::request
