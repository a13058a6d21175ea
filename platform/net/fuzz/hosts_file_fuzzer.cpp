// Writes the input as $MERL_HOME/hosts and looks up the name of its first line and a fixed one;
// then replaces an entry, which keeps every other line. No line may make either call misbehave.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/config_line.h"
#include "platform/base/merl_home.h"
#include "platform/net/hosts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;
  const std::filesystem::path file = merl::merlHome() / "hosts";
  static const bool made = [] {
    std::filesystem::create_directories(merl::merlHome());
    return true;
  }();
  (void)made;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

  const auto words = merl::configLineWords(text.substr(0, text.find('\n')));
  const std::string first = words.empty() ? std::string("SYSA") : words.front();
  if (const auto entry = merl::net::lookUpHostsFile(first)) {
    if (entry->address.empty()) std::abort();
  }
  (void)merl::net::lookUpHostsFile("SYSA");
  try {
    merl::net::writeHostsEntry("SYSA", "127.0.0.1", 20000);
  } catch (const std::exception&) {
    return 0;
  }
  const auto written = merl::net::lookUpHostsFile("sysa");
  if (!written || written->address != "127.0.0.1" || written->portOffset != 20000) std::abort();
  return 0;
}
