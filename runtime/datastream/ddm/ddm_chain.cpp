#include "runtime/datastream/ddm/ddm_chain.h"

void DdmChain::decompose(DsBytes, U4&) {
  logError("Cannot decompose a DdmChain object; they can only be sent.\n");
}

void DdmChain::appendDss(std::unique_ptr<DdmDss> dss) {
  if (auto* last = dynamic_cast<DdmReplyDss*>(lastChild())) {
    last->setChained();
    if (last->correlationId() == dss->correlationId()) last->setSameCorrelator();
  }
  addChild(std::move(dss));
}
