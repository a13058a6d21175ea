#pragma once
// The host-message record that both the remote-command server and the remote-operation partner
// send for each message of a command or program call: id (7), type (2), U2 severity, message
// file (10), its library (10), U2 substitution data length (0), U2 text length m, m bytes of text,
// all characters in the job's CCSID.

#include <cstdint>

#include "hostsim/base/record_writer.h"
#include "hostsim/model/host_job.h"

namespace merl::hostsim {

// The longest message text a record carries; a longer text is cut.
inline constexpr std::size_t kMaxMessageText = 0xFFFF;

void writeMessageRecord(RecordWriter& w, const HostMessage& message, std::uint32_t ccsid);

}  // namespace merl::hostsim
