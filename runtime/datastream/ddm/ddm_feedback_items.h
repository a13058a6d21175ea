#pragma once
// The record feedback that replies of record requests carry, as the payloads of parameters
// 0xD402 (I/O feedback) and 0xD404 (open feedback). Both are only received: they are read with
// decomposeValue and never composed. Where fewer bytes arrive than a fixed part holds, the rest
// of it is zero.

#include <array>
#include <string>

#include "runtime/datastream/ds_item.h"

class DdmIoFeedbackItem : public DsSimpleItem {
 public:
  static constexpr U4 kFixedLength = 25;

  DdmIoFeedbackItem() = default;
  DdmIoFeedbackItem(const DdmIoFeedbackItem&) = default;
  DdmIoFeedbackItem& operator=(const DdmIoFeedbackItem&) = default;

  // The first 25 of the `length` bytes go to the fixed part, the rest to the variable part.
  void decomposeValue(DsBytes data, U4& pos, U4 length) override;
  // The length received.
  U4 getLength() const override { return totalLength_; }
  DsItem* clone() const override { return new DdmIoFeedbackItem(*this); }

  const std::array<unsigned char, kFixedLength>& fixedPart() const { return fixed_; }
  const std::string& variablePart() const { return variable_; }
  U4 totalLength() const { return totalLength_; }

 private:
  std::array<unsigned char, kFixedLength> fixed_{};
  std::string variable_;
  U4 totalLength_ = 0;
};

class DdmOpenFeedbackItem : public DsSimpleItem {
 public:
  static constexpr U4 kLength = 94;

  DdmOpenFeedbackItem() = default;
  DdmOpenFeedbackItem(const DdmOpenFeedbackItem&) = default;
  DdmOpenFeedbackItem& operator=(const DdmOpenFeedbackItem&) = default;

  // Keeps the first 94 of the `length` bytes and passes over the rest.
  void decomposeValue(DsBytes data, U4& pos, U4 length) override;
  U4 getLength() const override { return kLength; }
  DsItem* clone() const override { return new DdmOpenFeedbackItem(*this); }

  const std::array<unsigned char, kLength>& bytes() const { return bytes_; }

 private:
  std::array<unsigned char, kLength> bytes_{};
};
