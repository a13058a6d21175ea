#pragma once
// DdmCommand: a DDM command and its parameters, in the order they were added:
//   0: U2 LL (the 4 header bytes included)  2: U2 CP  4: parameters
// Commands are only sent: decompose() is the DsItem default.

#include <memory>

#include "runtime/datastream/ddm/ddm_object.h"

// Every command the library sends.
enum class DdmCommandCode : U2 {
  kExcsat = 0x1041,  // exchange server attributes
  kCommit = 0x105A,
  kRollback = 0x105B,
  kStartCommitmentControl = 0x105C,
  kAccsec = 0x106D,  // access security
  kSecchk = 0x106E,  // security check
  kCloseFile = 0xD004,
  kSubmitRemoteCommand = 0xD006,
  kDeleteRecord = 0xD007,
  kForceEndOfData = 0xD00B,
  kGet = 0xD00C,
  kGetByRecordNumber = 0xD00D,
  kGetByKey = 0xD00E,
  kOpenFile = 0xD011,
  kPut = 0xD012,
  kRelease = 0xD016,
  kUpdate = 0xD019,
  kPutDirect = 0xD01C,
};

class DdmCommand : public DdmCodePointObject {
 public:
  explicit DdmCommand(DdmCommandCode code) : DdmCodePointObject(static_cast<U2>(code)) {}
  DdmCommand(const DdmCommand&) = default;
  DdmCommand& operator=(const DdmCommand&) = default;

  // A command longer than 0x7FFF bytes is refused (IInvalidParameter).
  void write(WireWriter& out) const override;
  U4 getLength() const override { return lengthWithChildren(); }
  DsItem* clone() const override { return new DdmCommand(*this); }

  // Appends a parameter; the command owns it from now on.
  void addParameter(std::unique_ptr<DsItem> parameter) { addChild(std::move(parameter)); }
};
