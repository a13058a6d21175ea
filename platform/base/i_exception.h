#pragma once
// The exception base of the whole system: a text, a numeric error id, a severity and the list
// of places it passed through. Every library's own exceptions derive from it.

#include <cstdint>
#include <string>
#include <vector>

// Exceptions cross library boundaries: thrown inside one shared library, caught in another or in
// the program. The base and every class declared with MERL_DECLARE_EXCEPTION are therefore
// visible outside the library that holds them, so that the process has one type_info for each
// and a catch never depends on type names comparing equal. The base and the classes below are
// held by one shared library, libmerl_exception.so, which every user links.
#define MERL_EXCEPTION_API __attribute__((visibility("default")))

class MERL_EXCEPTION_API IException {
 public:
  struct Location {
    std::string fileName;
    std::string functionName;
    unsigned long lineNumber = 0;
  };

  // Severity 0 means unrecoverable, as every thrower in the run-time library passes.
  explicit IException(std::string text, unsigned long errorId = 0, int severity = 0);
  IException(const IException&) = default;
  IException& operator=(const IException&) = default;
  virtual ~IException() = default;

  // The class name as a literal; each subclass overrides it.
  virtual const char* name() const;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  unsigned long errorId() const { return errorId_; }
  int severity() const { return severity_; }

  const std::vector<Location>& locations() const { return locations_; }
  IException& addLocation(Location location);

 private:
  std::string text_;
  unsigned long errorId_;
  int severity_;
  std::vector<Location> locations_;
};

// Declares an exception class that adds nothing to its base but its name.
#define MERL_DECLARE_EXCEPTION(Name, Base)              \
  class MERL_EXCEPTION_API Name : public Base {         \
   public:                                              \
    using Base::Base;                                   \
    const char* name() const override { return #Name; } \
  }

// The platform's own exceptions name themselves out of line, so that their type information
// is made in libmerl_exception.so alone.

// A parameter that a caller passed was not acceptable.
class MERL_EXCEPTION_API IInvalidParameter : public IException {
 public:
  using IException::IException;
  const char* name() const override;
};
// A request that the object cannot carry out in its present state or at all.
class MERL_EXCEPTION_API IInvalidRequest : public IException {
 public:
  using IException::IException;
  const char* name() const override;
};

// Adds the caller's source location to an exception before it is thrown:
//   throw located(WvccCommException(text, 5));
// The compiler's built-ins stand in the caller's place (both g++ and clang give them).
template <class E>
E located(E exc, const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
          unsigned line = __builtin_LINE()) {
  exc.addLocation({file, function, line});
  return exc;
}
