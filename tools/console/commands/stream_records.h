#pragma once
// Reading the records of a request stream: each record into a cleared buffer of the size the
// commands read with, so that a record is always followed by zero bytes however short it is.

#include <cstdint>
#include <functional>
#include <span>

#include "request/ktxcreq.h"
#include "tools/console/console_state.h"

namespace merl::console {

// The room every command reads a record into.
inline constexpr std::uint16_t kRecordRoom = 12289;

// Reads the stream's records with VDERead until it answers other than 0, handing each to `use`
// (the whole cleared buffer, the record at its start); the last read's code (260 at the end).
std::uint16_t readRecords(ADECB* stream, const std::function<void(std::span<const char>)>& use);

}  // namespace merl::console
