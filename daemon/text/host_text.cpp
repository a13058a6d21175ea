#include "daemon/text/host_text.h"

#include <algorithm>
#include <cstring>

#include "daemon/text/host_text_tables.h"

namespace {

constexpr int kHostFieldMax = 512;

void translate(const merl::daemon::ByteTable& table, unsigned char* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = table[buffer[i]];
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void ipEbcdicToAscii(unsigned char* buffer, int length) {
  translate(merl::daemon::kEbcdicToAscii, buffer, length);
}

void ipAsciiToEbcdic(unsigned char* buffer, int length) {
  translate(merl::daemon::kAsciiToEbcdic, buffer, length);
}

void ipCvtSigField(char* field) {
  // Bounded by the field: a field without a zero byte must not convert its neighbour.
  ipEbcdicToAscii(reinterpret_cast<unsigned char*>(field),
                  static_cast<int>(strnlen(field, kSigFieldLength)));
}

void ipCvtHostField(char* target, const unsigned char* source, int length) {
  if (length <= 0) {
    target[0] = '\0';
    return;
  }
  length = std::min(length, kHostFieldMax);
  std::memset(target, 0, static_cast<std::size_t>(length));
  unsigned char work[kHostFieldMax];
  std::memcpy(work, source, static_cast<std::size_t>(length));
  ipEbcdicToAscii(work, length);
  int i = 0;
  while (i < length && work[i] == ' ') ++i;
  int out = 0;
  for (; i < length && work[i] != ' ' && work[i] != '\0'; ++i)
    target[out++] = upper(static_cast<char>(work[i]));
  target[out] = '\0';
}

char* ipStrUpper(char* text) {
  for (char* c = text; *c; ++c) *c = upper(*c);
  return text;
}
