#pragma once
// DdmChain: the DSS of one DDM send or one receive, in order, bound to the conversation that
// carries them.
//
// A request chain is filled DSS by DSS with appendDss (the builders do it), composed whole and
// sent; a reply chain is filled by the conversation's receive loop with addChild. Chains are
// never decoded as a whole: decompose() only logs.

#include <memory>

#include "runtime/datastream/ddm/ddm_dss.h"

// What a chain needs of its DDM conversation. The conversation outlives its chains.
class DdmChainConversation {
 public:
  // The CCSID of the character parameters the conversation sends and receives.
  virtual U2 dataStreamCcsid() = 0;
  // True over TCP/IP, false over APPC.
  virtual bool usesTcp() const = 0;

 protected:
  ~DdmChainConversation() = default;
};

class DdmChain : public DdmObject {
 public:
  // The chain does not own the conversation.
  explicit DdmChain(DdmChainConversation* conversation) : conversation_(conversation) {}
  DdmChain(const DdmChain&) = default;
  DdmChain& operator=(const DdmChain&) = default;

  // Every DSS in order.
  void compose(unsigned char* buffer, U4& pos) const override { composeChildren(buffer, pos); }
  // Logs that chains are only sent; reads nothing.
  void decompose(DsBytes data, U4& pos) override;
  U4 getLength() const override { return childrenLength(); }
  DsItem* find(U2 codePoint) override { return findChild(codePoint); }
  DsItem* extract(U2 codePoint) override { return extractChild(codePoint); }
  DsItem* clone() const override { return new DdmChain(*this); }

  DdmChainConversation* conversation() const { return conversation_; }

  // Appends `dss`, marking the DSS before it as chained (and as followed by the same correlation
  // id when the two ids are equal).
  void appendDss(std::unique_ptr<DdmDss> dss);

 private:
  DdmChainConversation* conversation_;
};
