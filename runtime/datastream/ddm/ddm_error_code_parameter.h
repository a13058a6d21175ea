#pragma once
// A received one-byte error code (parameters 0x114A and 0x113F): decoded as any parameter, then
// reported in the error log with its message (130 or 131) and the code as two upper-case
// hexadecimal digits. It stays in the reply like any other parameter.

#include "runtime/datastream/ddm/ddm_ll_cp_item.h"

class DdmErrorCodeParameter : public DdmLlCpItem {
 public:
  DdmErrorCodeParameter(U2 codePoint, unsigned long message);
  DdmErrorCodeParameter(const DdmErrorCodeParameter&) = default;
  DdmErrorCodeParameter& operator=(const DdmErrorCodeParameter&) = default;

  void decompose(DsBytes data, U4& pos) override;
  DsItem* clone() const override { return new DdmErrorCodeParameter(*this); }

  unsigned long message() const { return message_; }

 private:
  unsigned long message_;
};
