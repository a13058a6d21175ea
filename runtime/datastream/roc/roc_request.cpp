#include "runtime/datastream/roc/roc_request.h"

#include "runtime/datastream/roc/roc_value_items.h"

namespace {

constexpr U2 kRequestMarker = 13;

}  // namespace

std::unique_ptr<RocEnvelope> RocRequest::build(U4 function,
                                               std::vector<std::unique_ptr<DsItem>> items) {
  // The outer header advances the correlation counter; the inner one takes the outer one's id
  // (not the counter's, which another thread may have advanced meanwhile).
  auto outer = std::make_unique<RocOuterRequest>(false);
  auto inner = std::make_unique<RocInnerRequest>(*outer);
  inner->addChild(std::make_unique<DsU2Item>(kRequestMarker));
  inner->addChild(std::make_unique<RocTextItem>());
  inner->addChild(std::make_unique<DsU4Item>(function));
  inner->addChild(std::make_unique<DsU2Item>(static_cast<U2>(items.size())));
  for (auto& item : items) inner->addChild(std::move(item));
  outer->addChild(std::move(inner));
  auto envelope = std::make_unique<RocEnvelope>();
  envelope->addChild(std::move(outer));
  return envelope;
}
