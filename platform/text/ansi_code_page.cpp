#include "platform/text/ansi_code_page.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace merl {

std::optional<std::uint32_t> configuredAnsiCodePage() {
  const char* value = std::getenv("MERL_ANSI_CODEPAGE");
  if (!value) return std::nullopt;
  const char* end = value + std::strlen(value);
  std::uint32_t codePage = 0;
  auto [stop, ec] = std::from_chars(value, end, codePage);
  if (ec != std::errc() || stop != end || codePage == 0 || codePage > 65535) return 0;
  return codePage;
}

std::uint32_t ansiCodePage() {
  std::optional<std::uint32_t> configured = configuredAnsiCodePage();
  return configured && *configured != 0 ? *configured : kDefaultAnsiCodePage;
}

}  // namespace merl
