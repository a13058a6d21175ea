#pragma once
// DdmY58msgrm: the reply message (0xD201) by which the host passes one of its job messages back:
// message id (0xD112), data (0xD116, length-prefixed), type (0xD117, two characters) and the
// severity code (0x1149).
//
// Decoding converts the id, data and type from the data-stream CCSID of the conversation that is
// receiving (500 when none is, or when it reports 0), writes "id: data" to the error log and
// hands the id to the client's host-message handler when the type is "15", "14" or "F0" (no type
// counts as "15"). A handler that refuses the message (result 0) ends the decoding with
// WvccZr600HandlerException 170. A reply without an id but with a severity other than 0 is
// logged with message 190.

#include "runtime/datastream/ddm/ddm_reply.h"

class DdmY58msgrm : public DdmReplyMessage {
 public:
  static constexpr U2 kDefaultDataStreamCcsid = 500;

  DdmY58msgrm();

  void decompose(DsBytes data, U4& pos) override;
};
