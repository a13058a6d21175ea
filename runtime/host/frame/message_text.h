#pragma once
// The run-time library's numbered messages from "GWQCWVCC.MSG".

#include <string>

namespace wvcc {

inline constexpr const char* kMessageFile = "GWQCWVCC.MSG";

// The text of message `number` with up to four inserts (null or absent: no insert). Never fails.
std::string messageText(unsigned long number, const char* insert1 = nullptr,
                        const char* insert2 = nullptr, const char* insert3 = nullptr,
                        const char* insert4 = nullptr);

inline std::string messageText(unsigned long number, const std::string& insert1) {
  return messageText(number, insert1.c_str());
}

// Writes message `number` to the error log and returns its text.
std::string logMessageText(unsigned long number, const char* insert1 = nullptr,
                           const char* insert2 = nullptr, const char* insert3 = nullptr,
                           const char* insert4 = nullptr);

}  // namespace wvcc
