#pragma once
// Literal DDM requests for the tests of the DDM server: DSS, LL/CP items and the sign-on as a
// workstation sends them, built byte by byte apart from the server's own code.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/testing/raw_client.h"

namespace merl::hostsim::testing {

// An LL/CP item, in the extended form (0x8008) when it does not fit the normal one.
inline Bytes item(std::uint16_t codePoint, const Bytes& value) {
  if (value.size() + 4 > 0x7FFF) {
    return u16(0x8008) + u16(codePoint) + u32(static_cast<std::uint32_t>(value.size())) + value;
  }
  return u16(static_cast<std::uint16_t>(value.size() + 4)) + u16(codePoint) + value;
}

// One DSS (at most 0x7FFF bytes) of format and correlation id around a body.
inline Bytes dss(std::uint8_t format, std::uint16_t correlation, const Bytes& body) {
  return u16(static_cast<std::uint16_t>(body.size() + 6)) + Bytes{0xD0, format} + u16(correlation) +
         body;
}

// A DSS of any size, sent as a workstation does: longer than 0x7FFF bytes, everything after its
// length field goes in segments of 0x7FFD bytes, all but the last marked continued.
inline Bytes segmentedDss(std::uint8_t format, std::uint16_t correlation, const Bytes& body) {
  Bytes whole = Bytes{0xD0, format} + u16(correlation) + body;
  if (whole.size() + 2 <= 0x7FFF) return u16(static_cast<std::uint16_t>(whole.size() + 2)) + whole;
  Bytes out;
  for (std::size_t at = 0; at < whole.size(); at += 0x7FFD) {
    const std::size_t n = std::min<std::size_t>(0x7FFD, whole.size() - at);
    const bool last = at + n == whole.size();
    out = out + u16(static_cast<std::uint16_t>((n + 2) | (last ? 0 : 0x8000))) +
          Bytes(whole.begin() + static_cast<std::ptrdiff_t>(at),
                whole.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

inline Bytes segmentedRequest(std::uint16_t correlation, const Bytes& body) {
  return segmentedDss(0x01, correlation, body);
}

// EXCSAT as the workstation sends it over TCP/IP ("LMRG Client", "Version 2.00", manager level
// list 0x1440 = 5), correlation id 1.
inline Bytes excsatRequest(std::uint8_t format = 0x01, std::uint16_t correlation = 1) {
  return dss(
      format, correlation,
      item(0x1041, item(0x115E, ebcdic("LMRG Client")) + item(0x115A, ebcdic("Version 2.00")) +
                       item(0x1404, hex("1440 0005"))));
}

inline Bytes accsecRequest(std::uint16_t correlation, std::uint8_t format = 0x01) {
  return dss(format, correlation, item(0x106D, item(0x11A2, u16(3))));
}

inline Bytes secchkRequest(std::uint16_t correlation, const std::string& user,
                           const std::string& password) {
  return dss(0x01, correlation,
             item(0x106E, item(0x11A2, u16(3)) + item(0x11A1, ebcdic(password)) +
                              item(0x11A0, ebcdic(user))));
}

inline Bytes submitRequest(std::uint16_t correlation, const std::string& command) {
  return dss(0x01, correlation, item(0xD006, item(0xD103, ebcdic(command))));
}

// The items of a DDM body (both length forms), as code point and value.
inline std::vector<std::pair<std::uint16_t, Bytes>> itemsOf(const Bytes& body) {
  std::vector<std::pair<std::uint16_t, Bytes>> out;
  std::size_t pos = 0;
  while (pos + 4 <= body.size()) {
    std::size_t ll = (body[pos] << 8) | body[pos + 1];
    const std::uint16_t cp = static_cast<std::uint16_t>((body[pos + 2] << 8) | body[pos + 3]);
    std::size_t header = 4;
    if (ll == 0x8008) {
      ll = (std::size_t{body[pos + 4]} << 24 | std::size_t{body[pos + 5]} << 16 |
            std::size_t{body[pos + 6]} << 8 | body[pos + 7]) +
           8;
      header = 8;
    }
    if (ll < header || pos + ll > body.size()) throw std::runtime_error("item beyond its body");
    out.emplace_back(cp, Bytes(body.begin() + static_cast<std::ptrdiff_t>(pos + header),
                               body.begin() + static_cast<std::ptrdiff_t>(pos + ll)));
    pos += ll;
  }
  if (pos != body.size()) throw std::runtime_error("bytes after the last item");
  return out;
}

}  // namespace merl::hostsim::testing
