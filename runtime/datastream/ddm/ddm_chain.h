#pragma once
// DdmChain: the DSS of one DDM send or one receive, in order, bound to the conversation that
// carries them.
//
// A request chain is filled DSS by DSS with appendDss (the builders below do it), composed
// whole and sent; a reply chain is filled by the conversation's receive loop with addChild and
// read with the reply accessors below. Chains are never decoded as a whole: decompose() only
// logs.
//
// Builders: each appends one request DSS with a new correlation id holding one command.
// Character parameters are taken up to an embedded zero byte. Conversions throw what the
// translation manager throws.
//
// Reply accessors search every DSS, reply message and reply object depth-first in arrival order;
// the first match wins. The extracting ones take the item out of the chain and delete it, so a
// second call gives the next occurrence; without the item they give 0 (or an empty item).

#include <memory>
#include <string>

#include "runtime/datastream/ddm/ddm_code_points.h"
#include "runtime/datastream/ddm/ddm_command.h"
#include "runtime/datastream/ddm/ddm_dss.h"
#include "runtime/datastream/ddm/ddm_feedback_items.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"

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
  void write(WireWriter& out) const override { writeChildren(out); }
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

  // EXCSAT: the workstation's external name and release text in the conversation's CCSID, and
  // on TCP/IP the manager-level list {security manager 0x1440, level 5}.
  void addExchangeServerAttributes();
  // ACCSEC with security mechanism 3.
  void addAccessSecurity();
  // SECCHK with security mechanism 3, the password and the user id. Each is converted in place,
  // in the caller's string, to the conversation's CCSID when it is not empty; the parameters
  // wipe their copies when they go.
  void addSecurityCheck(std::string& userId, std::string& password);
  void addCommit();
  void addRollback();
  void addStartCommitmentControl(U2 lockLevel);
  // The command is sent as given (the caller converted it).
  void addSubmitRemoteCommand(const std::string& command);

  // Record requests of an open file, each beginning with a copy of the file's declared name
  // (0x1136). Options are 4 bytes (0xD119); control bytes (0xD105) are `controlLength` bytes,
  // none when null. All are copied and sent as they are.
  // Open (0xD011) with the host-format part of the UFCB (0xD11F).
  void addOpenFile(const DdmLlCpItem& declaredName, const unsigned char* ufcbBytes, U4 length);
  void addGet(const DdmLlCpItem& declaredName, const unsigned char* options,
              const unsigned char* control, U2 controlLength);
  void addGetByRecordNumber(const DdmLlCpItem& declaredName, const unsigned char* options,
                            const unsigned char* control, U2 controlLength);
  void addGetByKey(const DdmLlCpItem& declaredName, const unsigned char* options,
                   const unsigned char* control, U2 controlLength);
  void addPutDirect(const DdmLlCpItem& declaredName, const unsigned char* options,
                    const unsigned char* control, U2 controlLength);
  void addPut(const DdmLlCpItem& declaredName, const unsigned char* control, U2 controlLength);
  void addUpdate(const DdmLlCpItem& declaredName, const unsigned char* options);
  void addRelease(const DdmLlCpItem& declaredName, const unsigned char* options);
  void addForceEndOfData(const DdmLlCpItem& declaredName, const unsigned char* options);
  void addDeleteRecord(const DdmLlCpItem& declaredName);
  // Close (0xD004) with the one-byte close option (0xD121).
  void addCloseFile(const DdmLlCpItem& declaredName, U1 option);
  // An object DSS carrying the last request's correlation id, holding the records parameter
  // (0xD405) over the `length` bytes at `data`. The bytes are not copied: they must stay until
  // the chain has been sent.
  void addRecordObject(const unsigned char* data, U4 length);

  // True when a reply DSS holds a reply message or object whose first severity code is 8 or
  // more; one without a severity code is not severe.
  bool hasSevereReply();
  bool hasCommitResult() { return find(DdmCodePoint::kCommitResult) != nullptr; }
  U1 commitResult();
  bool hasReleaseLevel() { return find(DdmCodePoint::kReleaseLevel) != nullptr; }
  DdmLlCpItem releaseLevel();
  bool hasExternalName() { return find(DdmCodePoint::kExternalName) != nullptr; }
  DdmLlCpItem externalName();
  bool hasManagerLevels() { return find(DdmCodePoint::kManagerLevels) != nullptr; }
  // The list inside the EXCSAT reply data (0x1443), which is taken out and deleted whole; an
  // empty list without one.
  DdmCompoundParameter managerLevels();
  bool hasSecurityMechanism() { return find(DdmCodePoint::kSecurityMechanism) != nullptr; }
  U2 securityMechanism();
  bool hasSeverityCode() { return find(DdmCodePoint::kSeverityCode) != nullptr; }
  U2 severityCode();
  bool hasSecurityCheckCode() { return find(DdmCodePoint::kSecurityCheckCode) != nullptr; }
  U1 securityCheckCode();
  // The record bytes (0xD405) and the feedback items of a record reply, left in the chain: they
  // stay valid while it does. Empty or null without one.
  bool hasRecords() { return find(DdmCodePoint::kRecords) != nullptr; }
  DsBytes records();
  bool hasIoFeedback() { return ioFeedback() != nullptr; }
  const DdmIoFeedbackItem* ioFeedback();
  bool hasOpenFeedback() { return openFeedback() != nullptr; }
  const DdmOpenFeedbackItem* openFeedback();

 private:
  // The CCSID character parameters are sent in.
  U2 dataStreamCcsid() const;
  // Appends a new request DSS holding `command`.
  void appendRequest(std::unique_ptr<DdmCommand> command);
  // The shared record builders: one for the commands with options and control bytes, one for
  // those with options only. Another command is refused (IInvalidParameter).
  void addRecordRequest(DdmCommandCode code, const DdmLlCpItem& declaredName,
                        const unsigned char* options, const unsigned char* control,
                        U2 controlLength);
  void addOptionsRequest(DdmCommandCode code, const DdmLlCpItem& declaredName,
                         const unsigned char* options);
  // The value of the first `codePoint` parameter, which is taken out and deleted; 0 without one.
  template <class Value>
  auto extractValue(U2 codePoint) -> decltype(Value().value());
  // The first `codePoint` parameter, taken out; an empty character parameter without one.
  DdmLlCpItem extractText(U2 codePoint);

  DdmChainConversation* conversation_;
};
