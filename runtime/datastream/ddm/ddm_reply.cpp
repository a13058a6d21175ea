#include "runtime/datastream/ddm/ddm_reply.h"

void DdmReplyObject::decompose(DsBytes data, U4& pos) {
  decomposeWithChildren(data, pos, "DDM reply object");
}

void DdmReplyMessage::decompose(DsBytes data, U4& pos) {
  decomposeWithChildren(data, pos, "DDM reply message");
}
