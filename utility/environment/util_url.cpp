#include "utility/environment/util_url.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "platform/process/process_spawn.h"
#include "utility/environment/environment_setting.h"

namespace merl::utility {

namespace {

constexpr char kSite[] = "https://www.nvk.example";

constexpr const char* kPagePaths[] = {
    "/ad/lurpg",
    "/ad/lurpg/download",
    "/ad/lurpg/support",
    "/ad/lurpg/merltour/index.html",
    "/ad/lurpg/download/#interactive",
};

class DesktopWebViewer : public WebViewer {
 public:
  std::optional<std::string> findViewer(const std::string& document,
                                        const std::string& /*directory*/) override {
    if (document.empty() || !std::filesystem::is_regular_file(document)) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty()) continue;
      auto candidate = std::filesystem::path(dir) / "xdg-open";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
  }

  void open(const std::string& viewer, const std::string& address) override {
    // No result is reported to the caller; a viewer that cannot start shows nothing.
    (void)spawnDetached({viewer, address}, std::nullopt);
  }
};

std::mutex viewerLock;  // guards viewer
std::unique_ptr<WebViewer> viewer;

}  // namespace

std::unique_ptr<WebViewer> desktopWebViewer() { return std::make_unique<DesktopWebViewer>(); }

std::unique_ptr<WebViewer> replaceWebViewer(std::unique_ptr<WebViewer> next) {
  std::lock_guard lock(viewerLock);
  std::swap(viewer, next);
  return next;
}

std::string webPageAddress(int page) {
  if (page < 1 || page > static_cast<int>(std::size(kPagePaths))) return {};
  return std::string(kSite) + kPagePaths[page - 1];
}

}  // namespace merl::utility

void UtilShowURL(const std::string& address) {
  using namespace merl::utility;
  if (address.empty()) return;
  std::string document;
  std::string directory;
  if (auto iniDir = environmentSetting("MERLINIDIR")) {
    document = (std::filesystem::path(*iniDir) / "JAVA" / "README.HTM").string();
    directory = (std::filesystem::path(*iniDir) / "TEMP").string();
  }
  std::lock_guard lock(viewerLock);
  if (!viewer) viewer = desktopWebViewer();
  if (auto program = viewer->findViewer(document, directory)) viewer->open(*program, address);
}

void UtilShowURL(int page) {
  if (auto address = merl::utility::webPageAddress(page); !address.empty()) UtilShowURL(address);
}
