#pragma once
// What an HLKSV error handle points to. HLKSV creates and frees it; HLKNL writes the text of
// a failure into it.

#include <string>

struct HlkErrRecord {
  std::string text;
};
