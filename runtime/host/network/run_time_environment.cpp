// Environment settings and the run-time data directory.

#include <cstdlib>
#include <fstream>

#include "platform/base/merl_home.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/host/network/run_time_data_directory.h"
#include "runtime/host/network/settings_reads.h"

namespace {

void stripTrailing(std::string& text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
}

std::string strippedOf(std::string text, const char* characters) {
  const auto first = text.find_first_not_of(characters);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace

std::string WVCR_getEnv(std::string name) {
  std::string value;
  if (auto stored = wvcc::environmentSetting(name)) {
    value = *stored;  // the store wins, even with an empty value
  } else if (const char* env = std::getenv(name.c_str())) {
    value = env;
  }
  stripTrailing(value, ';');
  stripTrailing(value, '/');
  stripTrailing(value, '\\');
  return value;
}

namespace wvcc {

std::string runTimeDataDirectory() {
  if (std::string dir = WVCR_getEnv("LMRGDIR"); !dir.empty()) return dir;

  auto data = machineRegistryValue("SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time", "Data");
  if (data) {
    // The case is kept: the directory is a local path that files are written under.
    std::string dir = strippedOf(*data, std::string(" \0", 2).c_str());
    if (!dir.empty()) return dir;
  }
  // Neither setting names a directory: the tables go to the system's own directory, and a line in
  // its GWQCERRS.LOG says so. An empty registry value is treated alike, so that nothing is ever
  // written relative to the file system's root.
  const std::filesystem::path home = merl::merlHome();
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  if (std::ofstream log(home / "GWQCERRS.LOG", std::ios::app); log)
    log << '\'' << messageText(196) << "' \n";
  return home.string();
}

}  // namespace wvcc
