// The reply accessors of DdmChain.

#include <memory>

#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_value_items.h"

bool DdmChain::hasSevereReply() {
  constexpr U2 kSevere = 8;
  for (std::size_t i = 0; i < childCount(); ++i) {
    auto* dss = dynamic_cast<DdmReplyDss*>(childAt(i));
    if (dss == nullptr || !dss->isReply()) continue;
    for (std::size_t j = 0; j < dss->childCount(); ++j) {
      auto* reply = dynamic_cast<DsCollectionItem*>(dss->childAt(j));
      auto* severity =
          reply ? ddmPayload<DsU2Item>(reply->findChild(DdmCodePoint::kSeverityCode)) : nullptr;
      if (severity != nullptr && severity->value() >= kSevere) return true;
    }
  }
  return false;
}

template <class Value>
auto DdmChain::extractValue(U2 codePoint) -> decltype(Value().value()) {
  const std::unique_ptr<DsItem> item(extract(codePoint));
  const Value* value = ddmPayload<Value>(item.get());
  return value ? value->value() : 0;
}

DdmLlCpItem DdmChain::extractText(U2 codePoint) {
  const std::unique_ptr<DsItem> item(extract(codePoint));
  if (auto* parameter = dynamic_cast<DdmLlCpItem*>(item.get())) return *parameter;
  return DdmLlCpItem(codePoint, std::make_unique<DdmCharString>());
}

U1 DdmChain::commitResult() { return extractValue<DsU1Item>(DdmCodePoint::kCommitResult); }

DdmLlCpItem DdmChain::releaseLevel() { return extractText(DdmCodePoint::kReleaseLevel); }

DdmLlCpItem DdmChain::externalName() { return extractText(DdmCodePoint::kExternalName); }

DdmCompoundParameter DdmChain::managerLevels() {
  const std::unique_ptr<DsItem> reply(extract(DdmCodePoint::kExchangeServerAttributesReply));
  DsItem* levels = reply ? reply->find(DdmCodePoint::kManagerLevels) : nullptr;
  if (auto* list = dynamic_cast<DdmCompoundParameter*>(levels)) return *list;
  return DdmCompoundParameter(DdmCodePoint::kManagerLevels);
}

U2 DdmChain::securityMechanism() {
  return extractValue<DsU2Item>(DdmCodePoint::kSecurityMechanism);
}

U2 DdmChain::severityCode() { return extractValue<DsU2Item>(DdmCodePoint::kSeverityCode); }

U1 DdmChain::securityCheckCode() {
  return extractValue<DsU1Item>(DdmCodePoint::kSecurityCheckCode);
}
