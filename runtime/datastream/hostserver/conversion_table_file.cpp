#include "runtime/datastream/hostserver/conversion_table_file.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/base/load_by_name.h"
#include "runtime/host/network/run_time_data_directory.h"
#include "runtime/host/network/settings_reads.h"

namespace fs = std::filesystem;

namespace hostserver {

namespace {

constexpr const char* kTableDirectory = "ZR6TBL";
constexpr const char* kRunTimeKey = "SOFTWARE\\NVK\\Lumora for RPG Applications\\Run-Time";

std::string ccsidDigits(U4 ccsid) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(ccsid));
  std::string digits(hex);
  // Two digits per byte, at least four.
  if (digits.size() % 2 != 0) digits.insert(0, 1, '0');
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool isFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The file `name` in the first directory of the ':'-separated `list` that holds it.
fs::path findOnList(const char* list, const std::string& name) {
  if (list == nullptr) return {};
  std::string_view rest(list);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && isFile(fs::path(dir) / name)) return fs::path(dir) / name;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// The directory of the conversion library, looked for as a library loaded by name is.
fs::path conversionLibraryDirectory() {
  for (const fs::path& dir : merl::libraryDirs())
    for (const char* file : {"libGWQCCPXL.so", "GWQCCPXL.so"})
      if (isFile(dir / file)) return dir;
  return {};
}

}  // namespace

std::string conversionTableFileName(U4 sourceCcsid, U4 targetCcsid) {
  return ccsidDigits(sourceCcsid) + ccsidDigits(targetCcsid) + ".tbl";
}

fs::path conversionTablePath(U4 sourceCcsid, U4 targetCcsid) {
  const std::string name = conversionTableFileName(sourceCcsid, targetCcsid);
  const fs::path directory = fs::path(wvcc::runTimeDataDirectory()) / kTableDirectory;
  if (isDirectory(directory)) return directory / name;

  if (fs::path found = findOnList(std::getenv("PATH"), name); !found.empty()) return found;
  if (auto data = wvcc::machineRegistryValue(kRunTimeKey, "Data")) {
    // Blanks and zero bytes at the end are not part of the directory; its case is kept. An empty
    // value names no directory (the file would land in whatever the current directory is).
    data->erase(data->find_last_not_of(std::string_view(" \0", 2)) + 1);
    if (!data->empty()) return fs::path(*data) / kTableDirectory / name;
  }
  if (fs::path dir = conversionLibraryDirectory(); !dir.empty()) return dir / name;
  return {};
}

}  // namespace hostserver
