#pragma once
// The request control block of a stream (ADECB), as the library's own code uses it in memory.
// Callers hold it by pointer and never look inside.

#include <cstddef>
#include <cstdint>

namespace merl::request {

inline constexpr std::size_t kPartNameSize = 132;  // a part name and its NUL

}  // namespace merl::request

struct ADECB {
  // The project-manager part name of the member, NUL-terminated; written by the file-information
  // decoder when the stream's answers carry part names.
  char partName[merl::request::kPartNameSize];
  // List streams: blank-separated type patterns ('*' any run of characters, '?' any one), owned
  // by the stream, and whether they apply (1).
  char* typeFilter;
  std::uint8_t filterOn;
};
