#pragma once
// A numbered message of a message catalogue, with up to nine inserts.
//
// The catalogue is a text file of lines "NUMBER TEXT" ('#' starts a comment line); %1 to %9 in a
// text stand for the inserts. It is looked for beside this library, then beside the program,
// then in each directory of $MERL_LIBPATH. Nothing here fails: a missing catalogue or number
// yields a generic text that still carries the number and the inserts.

#include <string>

#if defined(GWQNSTYL_BUILD)
#define GWQNSTYL_API __attribute__((visibility("default")))
#else
#define GWQNSTYL_API
#endif

class GWQNSTYL_API AMessageText {
 public:
  // A null insert is absent and stands for an empty text.
  AMessageText(unsigned long number, const char* fileName, const char* insert1 = nullptr,
               const char* insert2 = nullptr, const char* insert3 = nullptr,
               const char* insert4 = nullptr, const char* insert5 = nullptr,
               const char* insert6 = nullptr, const char* insert7 = nullptr,
               const char* insert8 = nullptr, const char* insert9 = nullptr);

  const std::string& text() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
  std::string text_;
};
