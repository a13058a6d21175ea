#pragma once
// What a host job of the simulated host does wrong on the daemon's port, for tests of the
// daemon's error paths. Set in the fault plan (fault_plan.h: rules with job=NAME) or directly.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace merl::hostsim {

// The signature exchange of any host job.
struct SignatureFaults {
  std::optional<std::size_t> length;        // the record cut or zero-padded to this length
  std::optional<std::uint16_t> magic;       // in place of FF 42
  std::optional<std::uint8_t> requestType;  // in place of the job's own
  bool silent = false;                      // send nothing after connecting; wait for the close
  bool withholdReplyAck = false;            // do not acknowledge the reply's chunk
};

// A STRMERL host server job; a feedback job takes the signature faults, dropAfter (counting the
// records it sends) and emptyFirstRecord.
struct StrmerlFaults {
  SignatureFaults signature;
  bool noHandshake = false;                            // go on to serving without a handshake
  std::optional<std::size_t> handshakeLength;          // the handshake cut to this (0: empty)
  std::optional<std::array<std::uint8_t, 4>> release;  // the handshake's release bytes
  bool silentOnRequest = false;       // answer nothing to the first request; wait for the close
  std::optional<unsigned> dropAfter;  // close after this many answer records
  bool wrongAck = false;              // acknowledge the first chunk of the first request as 01 FE
  bool oversizedChunk = false;    // send the first answer as a chunk that announces 32,769 bytes
  bool emptyFirstRecord = false;  // a feedback job sends an empty first record
  std::chrono::milliseconds firstAnswerDelay{0};  // answer the first request this much later
};

}  // namespace merl::hostsim
