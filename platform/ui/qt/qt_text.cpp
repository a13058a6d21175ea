#include "platform/ui/qt/qt_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/text/iconv_open.h"
#include "platform/text/ansi_code_page.h"

namespace merl::ui::qt {

namespace {

// Converts `size` bytes with iconv, unit by unit of `unit` bytes where the input cannot be
// converted: such a unit becomes a '?' of the target. False when iconv knows no such conversion.
bool convert(const char* to, const char* from, const char* in, std::size_t size, std::size_t unit,
             const std::string& question, std::string& out) {
  iconv_t cd = merl::openIconv(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* inPtr = const_cast<char*>(in);
  std::size_t inLeft = size;
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      const std::size_t skip = std::min(unit, inLeft);
      inPtr += skip;
      inLeft -= skip;
      out += question;
    }
  }
  iconv_close(cd);
  return true;
}

std::string codePage() { return "CP" + std::to_string(ansiCodePage()); }

}  // namespace

QString fromAnsi(const std::string& text) {
  std::string utf8;
  if (convert("UTF-8", codePage().c_str(), text.data(), text.size(), 1, "?", utf8))
    return QString::fromStdString(utf8);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toAnsi(const QString& text) {
  // wchar_t holds one Unicode character on Linux, so every unit is one character.
  const std::wstring wide = text.toStdWString();
  std::string ansi;
  if (convert(codePage().c_str(), "WCHAR_T", reinterpret_cast<const char*>(wide.data()),
              wide.size() * sizeof(wchar_t), sizeof(wchar_t), "?", ansi))
    return ansi;
  return text.toLatin1().toStdString();
}

}  // namespace merl::ui::qt
