// The request builders of DdmChain.

#include <string>

#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/ddm_y58msgrm.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/translation/translation_manager.h"

namespace {

constexpr U2 kUserIdAndPassword = 3;
constexpr U2 kSecurityManagerLevel = 5;

// A character parameter of `text` up to its first zero byte, in a payload of class `Text`.
template <class Text = DdmCharString>
std::unique_ptr<DdmLlCpItem> textParameter(U2 codePoint, const std::string& text) {
  return std::make_unique<DdmLlCpItem>(codePoint, std::make_unique<Text>(text.c_str()));
}

std::unique_ptr<DdmLlCpItem> u2Parameter(U2 codePoint, U2 value) {
  return std::make_unique<DdmLlCpItem>(codePoint, std::make_unique<DsU2Item>(value));
}

std::unique_ptr<DdmCommand> commitmentCommand(DdmCommandCode code) {
  auto command = std::make_unique<DdmCommand>(code);
  command->addParameter(
      std::make_unique<DdmLlCpItem>(DdmCodePoint::kCommitFlag, std::make_unique<DdmBoolean>(true)));
  return command;
}

void toHost(std::string& text, U2 ccsid) { DdmGlobal::translationManager()->toCcsid(text, ccsid); }

}  // namespace

U2 DdmChain::dataStreamCcsid() const {
  const U2 ccsid = conversation_ ? conversation_->dataStreamCcsid() : 0;
  return ccsid != 0 ? ccsid : DdmY58msgrm::kDefaultDataStreamCcsid;
}

void DdmChain::appendRequest(std::unique_ptr<DdmCommand> command) {
  auto dss = std::make_unique<DdmDss>(false);
  dss->addChild(std::move(command));
  appendDss(std::move(dss));
}

void DdmChain::addExchangeServerAttributes() {
  const U2 ccsid = dataStreamCcsid();
  std::string name = "LMRG Client";
  std::string release = "Version 2.00";
  toHost(name, ccsid);
  toHost(release, ccsid);
  auto command = std::make_unique<DdmCommand>(DdmCommandCode::kExcsat);
  command->addParameter(textParameter(DdmCodePoint::kExternalName, name));
  command->addParameter(textParameter(DdmCodePoint::kReleaseLevel, release));
  if (conversation_ && conversation_->usesTcp()) {
    auto levels = std::make_unique<DdmCompoundParameter>(DdmCodePoint::kManagerLevels);
    levels->addValue(DdmCodePoint::kSecurityManager);
    levels->addValue(kSecurityManagerLevel);
    command->addParameter(std::move(levels));
  }
  appendRequest(std::move(command));
}

void DdmChain::addAccessSecurity() {
  auto command = std::make_unique<DdmCommand>(DdmCommandCode::kAccsec);
  command->addParameter(u2Parameter(DdmCodePoint::kSecurityMechanism, kUserIdAndPassword));
  appendRequest(std::move(command));
}

void DdmChain::addSecurityCheck(std::string& userId, std::string& password) {
  const U2 ccsid = dataStreamCcsid();
  if (!password.empty()) toHost(password, ccsid);
  if (!userId.empty()) toHost(userId, ccsid);
  auto command = std::make_unique<DdmCommand>(DdmCommandCode::kSecchk);
  command->addParameter(u2Parameter(DdmCodePoint::kSecurityMechanism, kUserIdAndPassword));
  command->addParameter(textParameter<DdmSecretCharString>(DdmCodePoint::kPassword, password));
  command->addParameter(textParameter<DdmSecretCharString>(DdmCodePoint::kUserId, userId));
  appendRequest(std::move(command));
}

void DdmChain::addCommit() { appendRequest(commitmentCommand(DdmCommandCode::kCommit)); }

void DdmChain::addRollback() { appendRequest(commitmentCommand(DdmCommandCode::kRollback)); }

void DdmChain::addStartCommitmentControl(U2 lockLevel) {
  auto command = std::make_unique<DdmCommand>(DdmCommandCode::kStartCommitmentControl);
  command->addParameter(u2Parameter(DdmCodePoint::kCommitmentControlFlag, 1));
  command->addParameter(u2Parameter(DdmCodePoint::kLockLevel, lockLevel));
  appendRequest(std::move(command));
}

void DdmChain::addSubmitRemoteCommand(const std::string& command) {
  auto submit = std::make_unique<DdmCommand>(DdmCommandCode::kSubmitRemoteCommand);
  submit->addParameter(textParameter(DdmCodePoint::kRemoteCommand, command));
  appendRequest(std::move(submit));
}
