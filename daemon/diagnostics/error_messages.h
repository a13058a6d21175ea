#pragma once
// The daemon's message boxes about connections, options and threads: one routine picks the
// numbered message of an error type, fills in its inserts from a TcpErrorRecord, shows it in a
// box through the current UI back end (platform/ui) and writes a trace line. The texts are the
// resource library "KTXCTCPD" (libKTXCTCPD.so, ktxctcpd_texts.cpp).
//
// Any thread may call it; each call loads its own texts and shows its own box, which holds only
// the calling thread until the user closes it.

#include <cstdint>

// What the caller knows about a failure; filled on the caller's stack.
struct TcpErrorRecord {
  std::int32_t errorClass;   // of the failed operation (ip_error.h)
  std::int32_t errorNumber;  // within the class
  char reserved[8];
  char text1[256];  // zero-terminated; for type 30 two texts of 128 bytes (name, detail)
  char text2[256];  // zero-terminated
};

// The string id of the short network error text for a class and number (3000 to 3047).
int TcpErrorStringId(int errorClass, int errorNumber);

// Shows the message of the error type and returns when the box is closed. Types without a
// message of their own show the general one (4998). Type 2 with class 1 and number 10048 (the
// port is in use) shows nothing and writes no trace line. When a text cannot be loaded or the
// box cannot be shown, only the trace line "Unable to issue message of type N." is written.
void TcpShowError(int errorType, const TcpErrorRecord& record);
