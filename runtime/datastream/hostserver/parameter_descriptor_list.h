#pragma once
// The caller's description of a program call's parameters inside its data buffer: an array of U2
// in the workstation's byte order (the parameter list of WVCC_Run_Server_Pgm).
//
//   word 0          data length: the bytes of the data buffer that hold the parameters; a reply
//                   writes the total output data length here
//   word 1          number of parameters n
//   words 2+3i..4+3i  parameter i: offset of its value in the data buffer, its length in bytes,
//                   its usage (1 input, 2 output, 3 input and output)
//
// This class is a view: it holds the caller's pointer and reads and writes the words in place.

#include <cstddef>

#include "runtime/host/api/wvcc_types.h"

class ParameterDescriptorList {
 public:
  enum Usage : U2 { kInput = 1, kOutput = 2, kInputOutput = 3 };

  struct Parameter {
    U2 offset = 0;
    U2 length = 0;
    U2 usage = 0;

    // Input and input-output parameters carry their value to the host.
    bool sendsValue() const { return usage == kInput || usage == kInputOutput; }
    bool operator==(const Parameter&) const = default;
  };

  // The number of words a list of `count` parameters occupies.
  static constexpr std::size_t wordCount(std::size_t count) { return 2 + 3 * count; }

  // `words` must not be null and must hold wordCount(count()) words.
  explicit ParameterDescriptorList(U2* words) : words_(words) {}

  U2 dataLength() const { return words_[0]; }
  void setDataLength(U2 value) { words_[0] = value; }
  U2 count() const { return words_[1]; }
  void setCount(U2 value) { words_[1] = value; }

  // Parameter `index` (0-based; index < count()).
  Parameter parameter(std::size_t index) const {
    const U2* p = words_ + 2 + 3 * index;
    return Parameter{p[0], p[1], p[2]};
  }
  void setParameter(std::size_t index, const Parameter& value) {
    U2* p = words_ + 2 + 3 * index;
    p[0] = value.offset;
    p[1] = value.length;
    p[2] = value.usage;
  }

  U2* words() const { return words_; }

 private:
  U2* words_;
};
