#include "hostsim/hostserver/host_message_record.h"

#include "hostsim/base/host_text.h"

namespace merl::hostsim {

void writeMessageRecord(RecordWriter& w, const HostMessage& message, std::uint32_t ccsid) {
  auto text = fromUtf8(message.text, ccsid);
  if (text.size() > kMaxMessageText) text.resize(kMaxMessageText);
  w.bytes(fixedField(message.id, 7, ccsid));
  w.bytes(fixedField(message.type, 2, ccsid));
  w.u16(message.severity);
  w.bytes(fixedField("QCPFMSG", 10, ccsid));  // message file
  w.bytes(fixedField("QSYS", 10, ccsid));     // its library
  w.u16(0);                                   // substitution data: none
  w.u16(static_cast<std::uint16_t>(text.size()));
  w.bytes(text);
}

}  // namespace merl::hostsim
