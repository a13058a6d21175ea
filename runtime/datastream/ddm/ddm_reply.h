#pragma once
// What the host's DDM server replies with, made by the object factory while a reply DSS is
// decoded:
//   DdmReplyObject   reply data (0x1219, 0x1424, 0x1430, 0x1443, 0x14AC)
//   DdmReplyMessage  how a command ended, with a fixed description of its code point
// Both are LL/CP framed, their children made by the factory within LL. They are only received:
// write() and getLength() are the DsItem defaults.

#include <string>

#include "runtime/datastream/ddm/ddm_object.h"

class DdmReplyObject : public DdmCodePointObject {
 public:
  explicit DdmReplyObject(U2 codePoint) : DdmCodePointObject(codePoint) {}
  DdmReplyObject(const DdmReplyObject&) = default;
  DdmReplyObject& operator=(const DdmReplyObject&) = default;

  void decompose(DsBytes data, U4& pos) override;
  DsItem* clone() const override { return new DdmReplyObject(*this); }
};

class DdmReplyMessage : public DdmCodePointObject {
 public:
  DdmReplyMessage(U2 codePoint, const char* description)
      : DdmCodePointObject(codePoint), description_(description) {}
  DdmReplyMessage(const DdmReplyMessage&) = default;
  DdmReplyMessage& operator=(const DdmReplyMessage&) = default;

  void decompose(DsBytes data, U4& pos) override;
  // A DdmReplyMessage with the same code point, description and (copied) children.
  DsItem* clone() const override { return new DdmReplyMessage(*this); }

  const std::string& description() const { return description_; }

 private:
  std::string description_;
};
