#pragma once
// Helpers for tests of the translation manager: iconv as the independent reference, the names
// that bind either conversion library, and the libraries' failure hook.

#include <iconv.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/text/iconv_open.h"
#include "platform/base/load_by_name.h"
#include "platform/base/merl_home.h"
#include "platform/testing/scoped_env.h"
#include "runtime/host/translation/conversion_library.h"

namespace wvcc::testing {

// The text converted by iconv directly, or nothing when iconv refuses it.
inline std::optional<std::string> iconvConvert(const char* from, const char* to,
                                               const std::string& text) {
  iconv_t cd = merl::openIconv(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(4 * text.size() + 16, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = out.data();
  std::size_t inLeft = text.size(), outLeft = out.size();
  bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// The connectivity libraries lie in a directory of their own beside the program.
inline ConversionLibraryNames connectivityNames() {
  const auto dir = merl::programDir() / "connectivity";
  return {(dir / "libHLKNL.so").string(), (dir / "libHLKSV.so").string(), "GWQCCPXL"};
}

inline ConversionLibraryNames fallbackNames() {
  return {"NO_SUCH_HLKNL", "NO_SUCH_HLKSV", "GWQCCPXL"};
}

// Makes every conversion of one library fail with a code while it lives.
class ForcedResult {
 public:
  ForcedResult(const std::string& library, int code) : library_(library) { set(code); }
  ~ForcedResult() { set(0); }

 private:
  void set(int code) {
    if (auto* force = library_.function<void (*)(int)>("merl_test_force_convert_result"))
      force(code);
  }
  merl::LoadedLibrary library_;
};

using merl::testing::ScopedEnv;

}  // namespace wvcc::testing
