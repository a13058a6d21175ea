#include "hostsim/jobs/strmerl_handshake.h"

#include <algorithm>

#include "hostsim/base/host_text.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim {
namespace {

void putText(std::vector<std::uint8_t>& record, std::size_t at, const std::string& text,
             std::size_t width, std::uint16_t ccsid) {
  const auto field = fixedField(text, width, ccsid);
  std::copy(field.begin(), field.end(), record.begin() + static_cast<long>(at));
}

void putStamp(std::vector<std::uint8_t>& record, std::size_t at, const PtfStamp& stamp) {
  putU16BE(record.data() + at, stamp.year);
  const std::uint8_t rest[] = {stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second};
  std::copy(std::begin(rest), std::end(rest), record.begin() + static_cast<long>(at + 2));
}

}  // namespace

std::vector<std::uint8_t> handshakeRecord(const HandshakeFields& f) {
  std::vector<std::uint8_t> record(kHandshakeLength, 0);
  putText(record, 0, f.serverName, 8, f.ccsid);
  putText(record, 8, "600", 3, f.ccsid);
  std::copy(f.release.begin(), f.release.end(), record.begin() + 11);
  record[17] = f.interactive ? 1 : 0;
  putText(record, 32, f.hostUser, 10, f.ccsid);
  putText(record, 42, f.serialNumber, 16, f.ccsid);
  putU16BE(record.data() + 69, f.ccsid);
  putStamp(record, 72, f.ptfStamps[0]);
  putStamp(record, 79, f.ptfStamps[1]);
  putStamp(record, 112, f.ptfStamps[2]);
  putText(record, 119, f.qualifiedJobName, 26, f.ccsid);
  return record;
}

}  // namespace merl::hostsim
