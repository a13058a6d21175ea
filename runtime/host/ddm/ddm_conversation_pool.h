#pragma once
// The DDM conversations of the process, one per location (compared exactly: "SYS1" and "sys1"
// are two), each connected on its first use and kept until the process ends (the DdmGlobal
// singleton) or its transport is lost, so that every file, commitment-control request and
// remote command of a system shares one host job.

#include <memory>
#include <string>

#include "runtime/host/conversation/connection_table.h"
#include "runtime/host/ddm/ddm_conversation.h"

class DdmConversationPool : public wvcc::ConnectionTable<DdmConversation> {
 public:
  // The location's conversation, connected now when it has none or its conversation is lost
  // (which may prompt for the user id and password). What the connect throws goes to the caller,
  // and nothing is kept: the next call tries again.
  std::shared_ptr<DdmConversation> conversationFor(const std::string& location) {
    return connectionFor(location);
  }
};
