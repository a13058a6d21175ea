#pragma once
// How a DDM chain travels over a conversation that carries one record at a time.
//
// Sending: a chain of at most 0x7FFF bytes is one record. A longer one goes DSS by DSS, each DSS
// of at most 0x7FFF bytes as one record; a longer DSS is composed whole and everything after its
// length field goes as DSS segments of 0x7FFD data bytes, all but the last marked continued (the
// first segment stands where the DSS's length field would be). Over APPC every record but the
// last of the chain carries the flag 0, the last the flag 1.
//
// Receiving: DSS after DSS as long as each says another follows; a DSS marked continued is
// completed from the segments that follow it. The DSS and segments of one reply chain may hold
// kMaxReplyChainLength bytes in all; more is the decode error.

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/datastream/ddm/ddm_chain.h"

// Writes one record (an item of at most 0x7FFF bytes) with its APPC flag: 0 or the
// conversation's code.
using DdmRecordWriter = std::function<int(DsItem& record, char appcFlag)>;
// Reads the next record into the item: 0 or the conversation's code.
using DdmRecordReader = std::function<int(DsItem& record)>;

inline constexpr std::size_t kMaxReplyChainLength = std::size_t{16} << 20;

// Writes the chain's records in order: 0, or the first non-zero result of `write` (nothing more
// is written then).
int writeDdmChain(DdmChain& chain, const DdmRecordWriter& write);

// Reads one reply chain, appending its DSS to `reply`: 0, or the first non-zero result of `read`.
// An exception of a decoder (a refused host message, text that does not convert) goes to the
// caller once the rest of the chain has been read and dropped, so that the next exchange starts
// at its own reply. `intact` tells whether the conversation stands at the end of the chain: false
// after a failed read, and after malformed bytes (the decode error), which leave the rest
// unknown. A continued DSS joins its segments in `bodyBuffer`'s storage, which is handed back
// afterwards (empty), so that a receiver keeping the buffer allocates it once.
int readDdmChain(DdmChain& reply, const DdmRecordReader& read, bool& intact,
                 std::string& bodyBuffer);
